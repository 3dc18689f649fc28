#pragma once
// What both programs' command lines share: reading the options, the one-line
// error and the help, written so that no failure to write a message changes
// the exit code the program promises.
//
// A program uses it like this:
//
//   platform::CommandLine cli(argc, argv, "appform");
//   static constexpr platform::OptionSpec kOptions[] = {
//       {"--colors", 0, "MODE"}, {"--help", 'h', {}}, {"--version", 0, {}}};
//   platform::ArgumentReader args(argc, argv, kOptions);
//   while (auto arg = args.Next()) {
//     if (arg->positional) return cli.UsageError(platform::Unexpected(arg->value));
//     if (arg->option == "--help") return cli.PrintHelp(kHelpText);
//     if (arg->option == "--colors" && !IsMode(arg->value))
//       return cli.UsageError(platform::NeedsOneOf("--colors", {"direct", "256", "16"},
//                                                  arg->value));
//   }
//   if (!args.error().empty()) return cli.UsageError(args.error());
//
// which prints, for `appform --colors x`, on stderr:
//
//   appform: --colors needs one of direct, 256, 16, not "x"
//   Try 'appform --help'.
//
// and ends with exit code 2.

#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The exit code of every command-line error.
inline constexpr int kUsageExit = 2;

// One option a program knows: its long name ("--colors"), an optional
// one-letter alias ('h' for -h, 0 for none), and the name of its value in
// messages ("MODE"; empty for an option that takes no value). An optional
// value ("--window [WxH]") is "--name=value", or the next word unless that
// is an option (a word that starts with '-' and no digit).
struct OptionSpec {
  std::string_view name;
  char short_name = 0;
  std::string_view value_name;
  bool value_optional = false;
};

// One item of the command line: an option with its value, or a positional
// argument (positional is true, the argument in value). value_given tells
// an optional value that was left out from an empty one.
struct Argument {
  std::string_view option;
  std::string_view value;
  bool positional = false;
  bool value_given = false;
};

// Walks argv[1..] against a table of options. Accepts "--name value",
// "--name=value", "-h", and "--" before positional arguments that begin with
// a dash. The table must outlive the reader.
class ArgumentReader {
 public:
  ArgumentReader(int argc, char** argv, std::span<const OptionSpec> options);

  // The next argument; nullopt at the end, or at the first error, which
  // error() then describes as one line without the program's name
  // (`unknown option "--bogus"`, `--colors needs a value (MODE)`).
  std::optional<Argument> Next();
  const std::string& error() const { return error_; }

 private:
  const OptionSpec* Find(std::string_view name) const;

  int argc_;
  char** argv_;
  std::span<const OptionSpec> options_;
  int next_ = 1;
  bool only_positional_ = false;
  std::string error_;
};

// A value as messages show it, in double quotes: control characters, bytes
// that are not UTF-8 and C1 controls come out as \xNN, so that no byte of the
// user's reaches the terminal as a control; values past 60 bytes are cut
// with "...".
std::string Quoted(std::string_view value);

// `<option> needs <what>, not "<value>"`, e.g.
// `--frames needs a whole number of 1 or more, not "abc"`.
std::string Needs(std::string_view option, std::string_view what, std::string_view value);

// `<option> needs one of a, b, c, not "<value>"`.
std::string NeedsOneOf(std::string_view option, std::initializer_list<std::string_view> choices,
                       std::string_view value);

// `unexpected argument "<value>"`, for a program that takes none.
std::string Unexpected(std::string_view value);

// A whole number in [min, max] written in plain decimal digits; nullopt for
// anything else: signs ('+' too), spaces, fractions, exponents, overflow.
std::optional<long long> ParseWholeNumber(std::string_view text, long long min, long long max);

// Columns for help text on `fd`: COLUMNS when it is a number of 20 or more,
// else the terminal's width when fd is a terminal, else 80.
int TextWidth(int fd);

// Wraps text to `width` columns at spaces, never inside a word (a word longer
// than the line stands alone). Each line keeps its indentation; a line of the
// form "  --name VALUE  description" continues its description under the
// description's first column, so option tables stay aligned.
std::string WrapText(std::string_view text, int width);

// Writes all of `bytes` to fd, through short writes and EINTR. A closed pipe
// gives EPIPE instead of SIGPIPE (the signal is held back and discarded), so
// the caller's exit code stands. True when every byte was written.
bool WriteAll(int fd, std::string_view bytes);

// The program's arguments in UTF-8, as every name and message in the
// programs is. Windows hands main() the command line in the ANSI code page,
// which holds few of the names a user may type ("Ω.png" arrives as "O.png",
// and a name of CJK characters as question marks): there the wide command
// line is read instead, once, at the start. Elsewhere argv is taken as it is.
//
//   int main(int argc, char** argv) {
//     const platform::Utf8Arguments arguments(argc, argv);
//     argc = arguments.argc();
//     argv = arguments.argv();
class Utf8Arguments {
 public:
  Utf8Arguments(int argc, char** argv);
  Utf8Arguments(const Utf8Arguments&) = delete;
  Utf8Arguments& operator=(const Utf8Arguments&) = delete;

  int argc() const { return static_cast<int>(pointers_.size()) - 1; }
  // Null-terminated, as main()'s; valid while this lives.
  char** argv() const { return const_cast<char**>(pointers_.data()); }

 private:
  std::vector<std::string> words_;
  std::vector<char*> pointers_;
};

// The program's name and its messages.
class CommandLine {
 public:
  // The name in messages is the last component of argv[0] ("appform" for
  // build/appform/appform); `name` when argv[0] is missing, empty or holds
  // control bytes. --version always shows `name`.
  CommandLine(int argc, char** argv, std::string_view name);

  const std::string& program() const { return program_; }

  // Prints "<program>: <message>" and "Try '<program> --help'." on stderr and
  // returns kUsageExit, whether or not stderr could be written.
  int UsageError(std::string_view message) const;

  // Prints "<program>: <message>" on stderr (a runtime error). A failed
  // write is ignored: the caller's exit code stands.
  void Error(std::string_view message) const;

  // Prints the help, wrapped to stdout's width, on stdout. Returns 0, or 1
  // when stdout could not take all of it (a closed pipe, a full disk).
  int PrintHelp(std::string_view text) const;

  // Prints "<name> <version>" and a newline on stdout ("appform 1.0.0",
  // whatever the file is called); 0, or 1 when stdout could not take it.
  int PrintVersion(std::string_view version) const;

 private:
  std::string program_;
  std::string name_;
};

}  // namespace platform
