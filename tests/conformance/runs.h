#pragma once
// Whole runs of the real programs for the conformance tables: started in a
// directory of their own with standard input from a file, a pipe or
// nothing, their output kept, and waited for with a bound that only a fault
// reaches.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace conformance {

namespace fs = std::filesystem;

// The programs under test.
std::string AppformBinary();
std::string IntroBinary();

// The key scripts (keys/*.txt), by name, in the order of their names.
struct KeyScript {
  std::string name;
  std::string bytes;
};
std::vector<KeyScript> KeyScripts();

std::string ReadAll(const fs::path& path);
void WriteAll(const fs::path& path, const std::string& bytes);
// The names in `dir`, sorted.
std::vector<std::string> NamesIn(const fs::path& dir);

// A fresh directory under the tests' temporary directory, removed with all
// it holds (read-only parts and append-only flags included) when this goes.
class Scratch {
 public:
  explicit Scratch(const std::string& label);
  ~Scratch();
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

enum class Input {
  kNothing,     // /dev/null
  kFile,        // the bytes in a file, as `< file`
  kPipe,        // the bytes through a pipe, a few at a time, then its end
  kSilentPipe,  // a pipe that stays open and never carries a byte
  kDirectory,   // the run's directory, which no read() takes bytes from
};

struct Launch {
  std::vector<std::string> argv;  // argv[0] is the program's path
  fs::path directory;
  Input input = Input::kNothing;
  std::string input_bytes;
  std::vector<std::string> environment;  // added to this process's
  // Run through limited_exec: root obeys permission bits, as any user does.
  bool obey_permissions = false;
  // The links an attacker lays where a writer with predictable temporary
  // names would make them: `<name>.<pid>.0` to `.199`, made by the child
  // before it starts the program.
  std::string predictable_links_for;
};

struct Finished {
  bool exited = false;
  int code = -1;
  int signal_number = 0;
  std::string out, err;
};

// A run under way.
class Running {
 public:
  explicit Running(const Launch& launch);
  ~Running();  // kills the program if it still runs
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;
  // Waits for the end, up to `limit`, or until `stop` holds (asked every
  // few milliseconds); nothing if the program still runs.
  std::optional<Finished> Wait(std::chrono::seconds limit = std::chrono::seconds(120),
                               const std::function<bool()>& stop = {});
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int pidfd_ = -1;
  int pipe_ = -1;       // our end of a silent pipe into the program's input
  std::thread writer_;  // feeds a pipe that carries bytes, then ends it
  fs::path out_, err_;
};

Finished RunToEnd(const Launch& launch, std::chrono::seconds limit = std::chrono::seconds(120));

// A run that is to be refused before it starts, to its end (up to `limit`).
// A run reserves each of the `outputs` files it writes, holding it open in
// its directory, before it starts, and is refused at the first it cannot
// have: a run that holds all of them began. It is killed at once, and its
// messages say so.
Finished RunToRefusal(const Launch& launch, std::size_t outputs, std::chrono::seconds limit);

// What the messages of a finished run say, for failure reports.
std::string Describe(const Finished& run);

}  // namespace conformance
