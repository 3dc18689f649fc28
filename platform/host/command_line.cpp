#include "platform/host/command_line.h"

#ifdef _WIN32
#include <windows.h>
// After windows.h.
#include <shellapi.h>
#else
#include <sys/ioctl.h>
#endif
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/charset/printable.h"
#include "platform/host/own_console.h"
#include "platform/host/signals.h"
#ifdef _WIN32
#include "platform/host/win32_utf16.h"
#endif

namespace platform {

ArgumentReader::ArgumentReader(int argc, char** argv, std::span<const OptionSpec> options)
    : argc_(argc), argv_(argv), options_(options) {}

const OptionSpec* ArgumentReader::Find(std::string_view name) const {
  for (const OptionSpec& o : options_) {
    if (o.name == name) return &o;
    if (o.short_name != 0 && name.size() == 2 && name[0] == '-' && name[1] == o.short_name)
      return &o;
  }
  return nullptr;
}

std::optional<Argument> ArgumentReader::Next() {
  if (!error_.empty() || next_ >= argc_ || argv_[next_] == nullptr) return std::nullopt;
  std::string_view arg = argv_[next_++];
#ifdef _WIN32
  // Windows programs take /? for their help.
  if (!only_positional_ && arg == "/?") arg = "--help";
#endif
  if (only_positional_ || arg.size() < 2 || arg[0] != '-') return Argument{{}, arg, true, true};
  if (arg == "--") {
    only_positional_ = true;
    return Next();
  }
  std::string_view name = arg;
  std::optional<std::string_view> attached;
  if (arg.starts_with("--")) {
    if (const auto eq = arg.find('='); eq != std::string_view::npos) {
      name = arg.substr(0, eq);
      attached = arg.substr(eq + 1);
    }
  }
  const OptionSpec* option = Find(name);
  if (option == nullptr) {
    error_ = "unknown option " + Quoted(name);
    return std::nullopt;
  }
  if (option->value_name.empty()) {
    if (attached) {
      error_ = std::string(option->name) + " takes no value";
      return std::nullopt;
    }
    return Argument{option->name, {}, false, false};
  }
  if (attached) return Argument{option->name, *attached, false, true};
  if (option->value_optional) {
    // The next argument is the value unless there is none or it is an option
    // (an empty one is a value, and a wrong one: `--window ''`).
    const bool present = next_ < argc_ && argv_[next_] != nullptr;
    const std::string_view next = present ? argv_[next_] : "";
    const bool is_option =
        next.starts_with('-') && !(next.size() > 1 && next[1] >= '0' && next[1] <= '9');
    if (!present || is_option) return Argument{option->name, {}, false, false};
    return Argument{option->name, argv_[next_++], false, true};
  }
  if (next_ >= argc_ || argv_[next_] == nullptr) {
    error_ = std::string(option->name) + " needs a value (" + std::string(option->value_name) + ")";
    return std::nullopt;
  }
  return Argument{option->name, argv_[next_++], false, true};
}

std::string Quoted(std::string_view value) {
  constexpr std::size_t kMostShown = 60;
  return "\"" + Printable(value, /*backslash_quotes=*/true, kMostShown) + "\"";
}

std::string Needs(std::string_view option, std::string_view what, std::string_view value) {
  return std::string(option) + " needs " + std::string(what) + ", not " + Quoted(value);
}

std::string NeedsOneOf(std::string_view option, std::initializer_list<std::string_view> choices,
                       std::string_view value) {
  std::string what = "one of ";
  bool first = true;
  for (std::string_view c : choices) {
    if (!first) what += ", ";
    what += c;
    first = false;
  }
  return Needs(option, what, value);
}

std::string Unexpected(std::string_view value) { return "unexpected argument " + Quoted(value); }

std::optional<long long> ParseWholeNumber(std::string_view text, long long min, long long max) {
  if (text.empty()) return std::nullopt;
  long long n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const int digit = c - '0';
    if (n > (max - digit) / 10) return std::nullopt;  // past max, or it would overflow
    n = n * 10 + digit;
  }
  if (n < min || n > max) return std::nullopt;
  return n;
}

int TextWidth(int fd) {
  constexpr int kNarrowest = 20;
  if (const char* columns = std::getenv("COLUMNS")) {
    if (const auto n = ParseWholeNumber(columns, kNarrowest, 1000)) return static_cast<int>(*n);
  }
#ifdef _WIN32
  CONSOLE_SCREEN_BUFFER_INFO console{};
  if (isatty(fd) != 0 &&
      ::GetConsoleScreenBufferInfo(reinterpret_cast<HANDLE>(::_get_osfhandle(fd)), &console)) {
    const int columns = console.srWindow.Right - console.srWindow.Left + 1;
    if (columns >= kNarrowest) return columns;
  }
#else
  winsize size{};
  if (isatty(fd) != 0 && ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col >= kNarrowest)
    return size.ws_col;
#endif
  return 80;
}

namespace {

// Display columns of UTF-8 text: one a character (the help is plain text).
std::size_t Columns(std::string_view s) {
  std::size_t n = 0;
  for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// The column where a line's continuation lines start: under the text after
// the first run of two or more spaces for an indented "  name  description"
// line, else under the line's own indentation.
std::size_t HangingIndent(std::string_view line) {
  const std::size_t indent = line.find_first_not_of(' ');
  if (indent == std::string_view::npos) return 0;
  if (indent > 0) {
    const std::size_t gap = line.find("  ", indent);
    if (gap != std::string_view::npos) {
      const std::size_t text = line.find_first_not_of(' ', gap);
      if (text != std::string_view::npos) return Columns(line.substr(0, text));
    }
  }
  return indent;
}

void WrapLine(std::string_view line, std::size_t width, std::string& out) {
  // In a narrow terminal a description column past the middle leaves too
  // little room: continue a few columns in from the line's start instead.
  std::size_t hang = HangingIndent(line);
  if (hang > width / 2) {
    const std::size_t indent = std::min(line.find_first_not_of(' '), line.size());
    hang = std::min(indent + 4, width / 2);
  }
  // The first line keeps its own spacing up to the first word that does not fit.
  std::size_t column = 0;
  std::size_t i = 0;
  bool line_has_word = false;
  while (i < line.size()) {
    const std::size_t word_start = line.find_first_not_of(' ', i);
    if (word_start == std::string_view::npos) break;
    std::size_t word_end = line.find(' ', word_start);
    if (word_end == std::string_view::npos) word_end = line.size();
    const std::string_view spaces = line.substr(i, word_start - i);
    const std::string_view word = line.substr(word_start, word_end - word_start);
    const std::size_t needed = Columns(spaces) + Columns(word);
    // A word too wide for the indentation it would get (an option's name
    // in a very narrow terminal) is given less of it, down to none.
    const auto lead = [&](std::size_t indent) {
      return Columns(word) + indent > width ? width - std::min(width, Columns(word)) : indent;
    };
    if (line_has_word && column + needed > width) {
      out += '\n';
      column = lead(hang);
      out.append(column, ' ');
    } else if (!line_has_word && needed > width) {
      column = lead(Columns(spaces));
      out.append(column, ' ');
    } else {
      out.append(spaces);
      column += Columns(spaces);
    }
    out.append(word);
    column += Columns(word);
    line_has_word = true;
    i = word_end;
  }
  out += '\n';
}

}  // namespace

std::string WrapText(std::string_view text, int width) {
  const std::size_t columns = width > 0 ? static_cast<std::size_t>(width) : 80;
  std::string out;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    WrapLine(text.substr(0, end), columns, out);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return out;
}

bool WriteAll(int fd, std::string_view bytes) {
  // Hold SIGPIPE back while writing; if the write raised it and it was not
  // already pending, take it off again so it never reaches its default action.
  SignalHold hold(SignalGroup::kBrokenPipe);
  bool ok = true;
  int error_number = 0;
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      error_number = n < 0 ? errno : EIO;
      break;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }

  if (error_number == EPIPE) hold.DropRaisedWhileHeld();
  errno = error_number;
  return ok;
}

Utf8Arguments::Utf8Arguments(int argc, char** argv) {
#ifdef _WIN32
  int count = 0;
  if (wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count); wide != nullptr) {
    for (int i = 0; i < count; ++i) words_.push_back(win32::Narrow(wide[i]));
    ::LocalFree(wide);
  }
#endif
  if (words_.empty()) {
    for (int i = 0; i < argc; ++i) pointers_.push_back(argv[i]);
  } else {
    for (std::string& word : words_) pointers_.push_back(word.data());
  }
  pointers_.push_back(nullptr);
}

CommandLine::CommandLine(int argc, char** argv, std::string_view fallback) {
  std::string_view name = argc > 0 && argv[0] != nullptr ? argv[0] : "";
#ifdef _WIN32
  // "intro" for Z:\games\nux\intro.exe, and for intro.EXE.
  constexpr std::string_view kSeparators = "/\\";
#else
  constexpr std::string_view kSeparators = "/";
#endif
  while (!name.empty() && kSeparators.find(name.back()) != std::string_view::npos)
    name.remove_suffix(1);
  if (const auto slash = name.find_last_of(kSeparators); slash != std::string_view::npos)
    name.remove_prefix(slash + 1);
#ifdef _WIN32
  if (name.size() > 4) {
    std::string suffix(name.substr(name.size() - 4));
    for (char& c : suffix) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (suffix == ".exe") name.remove_suffix(4);
  }
#endif
  // A name with control bytes is not printed: it would reach the terminal.
  const bool printable = std::all_of(name.begin(), name.end(), [](char c) {
    return static_cast<unsigned char>(c) >= 0x20 && c != 0x7F;
  });
  program_ = name.empty() || !printable ? std::string(fallback) : std::string(name);
  name_ = fallback;
}

namespace {

// A message on standard error; in a message box when there is no console to
// show it (a double-clicked program that has let its console go).
void Say(const std::string& program, const std::string& text) {
#ifdef _WIN32
  if (MessagesNeedABox()) {
    ::MessageBoxW(nullptr, win32::Widen(text).c_str(), win32::Widen(program).c_str(),
                  MB_OK | MB_ICONERROR);
    return;
  }
#else
  (void)program;
#endif
  WriteAll(STDERR_FILENO, text);
}

}  // namespace

int CommandLine::UsageError(std::string_view message) const {
  Say(program_, program_ + ": " + std::string(message) + "\nTry '" + program_ + " --help'.\n");
  return kUsageExit;
}

void CommandLine::Error(std::string_view message) const {
  Say(program_, program_ + ": " + std::string(message) + "\n");
}

namespace {

int PrintOnStdout(const CommandLine& cli, const std::string& text) {
  if (WriteAll(STDOUT_FILENO, text)) return 0;
  cli.Error(std::string("write error: ") + std::strerror(errno));
  return 1;
}

}  // namespace

int CommandLine::PrintHelp(std::string_view text) const {
  return PrintOnStdout(*this, WrapText(text, TextWidth(STDOUT_FILENO)));
}

int CommandLine::PrintVersion(std::string_view version) const {
  return PrintOnStdout(*this, name_ + " " + std::string(version) + "\n");
}

}  // namespace platform
