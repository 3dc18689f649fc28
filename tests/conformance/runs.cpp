/*
 * Starts a program in a forked child with its output sent to files, then collects its exit status
 * and that output. A Launch goes into Running, whose constructor prepares the input, arguments and
 * environment before the fork. Wait then polls until the child ends, the limit passes or a
 * caller's condition holds, and the destructor kills what is left. RunToEnd and RunToRefusal wrap
 * this and turn a run that did not end into a Finished with an explanation in err. Scratch and the
 * small file helpers supply the directories and bytes such runs work on.
 */
#include "runs.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <utility>

#include "built_files.h"

namespace conformance {

namespace {

// A variable that is set but empty counts as unset, so the fallback is used for it too.
std::string FromEnvironment(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : fallback;
}

}  // namespace

// The programs of this build; another build's (an older one, to see a table
// fail before a fix) when CONFORMANCE_APPFORM or CONFORMANCE_INTRO names it.
std::string AppformBinary() { return FromEnvironment("CONFORMANCE_APPFORM", APPFORM_BINARY); }
std::string IntroBinary() { return FromEnvironment("CONFORMANCE_INTRO", INTRO_BINARY); }

std::vector<KeyScript> KeyScripts() {
  std::vector<KeyScript> scripts;
  for (const auto& entry : fs::directory_iterator(KEY_SCRIPTS_DIR))
    if (entry.path().extension() == ".txt")
      scripts.push_back({entry.path().stem().string(), ReadAll(entry.path())});
  // Directory iteration has no defined order; sorting makes every run see the scripts in the same
  // sequence.
  std::sort(scripts.begin(), scripts.end(),
            [](const KeyScript& a, const KeyScript& b) { return a.name < b.name; });
  // An empty table would let a test that loops over it pass without checking anything.
  if (scripts.empty())
    throw std::runtime_error(std::string("no key scripts in ") + KEY_SCRIPTS_DIR);
  return scripts;
}

// A missing path or one that is not a regular file gives an empty string, the same as an empty
// file does.
std::string ReadAll(const fs::path& path) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return {};
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A directory that cannot be read gives an empty list, not an exception.
std::vector<std::string> NamesIn(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

Scratch::Scratch(const std::string& label) {
  std::random_device random;
  path_ = fs::temp_directory_path() / ("conformance-" + label + "-" + std::to_string(random()));
  fs::create_directories(path_);
}

Scratch::~Scratch() {
  std::error_code ec;
  // What a test made read-only or append-only is made removable first.
  const auto unlock = [&](const fs::path& p) {
    // O_NONBLOCK keeps a FIFO without a writer from blocking the open, and O_NOFOLLOW keeps a
    // link's target from being touched.
    const int fd = ::open(p.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
      int flags = 0;
      if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
          (flags & (FS_APPEND_FL | FS_IMMUTABLE_FL)) != 0) {
        flags &= ~(FS_APPEND_FL | FS_IMMUTABLE_FL);
        ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
      }
      ::close(fd);
    }
    // This comes after the flags are cleared, since an immutable file refuses a mode change. Links
    // are skipped because permissions() would follow them and change the target.
    if (!fs::is_symlink(p, ec)) fs::permissions(p, fs::perms::owner_all, fs::perm_options::add, ec);
  };
  // The top directory must be readable before the iterator opens it. Below it, the loop unlocks
  // each directory before increment() descends into it.
  unlock(path_);
  for (auto it = fs::recursive_directory_iterator(path_, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
    unlock(it->path());
  fs::remove_all(path_, ec);
}

Running::Running(const Launch& launch) {
  // The run's output goes to files outside its directory, which a test
  // compares name by name.
  std::random_device random;
  const std::string stem =
      (fs::temp_directory_path() / ("conformance-run-" + std::to_string(random()))).string();
  out_ = stem + ".out";
  err_ = stem + ".err";
  int input = -1;
  int feed[2] = {-1, -1};
  switch (launch.input) {
    case Input::kNothing:
      input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
      break;
    case Input::kFile: {
      const fs::path file = err_.string() + ".in";
      WriteAll(file, launch.input_bytes);
      input = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
      break;
    }
    case Input::kDirectory:
      input = ::open(launch.directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      break;
    // Close-on-exec matters for the write end: a program that inherited it would hold its own
    // input open and never see the end.
    case Input::kPipe:
    case Input::kSilentPipe:
      if (::pipe2(feed, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
      input = feed[0];
      pipe_ = feed[1];
      break;
  }
  std::vector<std::string> argv = launch.argv;
  // The wrapper becomes args[0], the file that is executed, and the program's path moves to its
  // first argument.
  if (launch.obey_permissions) argv.insert(argv.begin(), LIMITED_EXEC);
  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e) environment.emplace_back(*e);
  for (const std::string& e : launch.environment) environment.push_back(e);
  const std::string links = launch.predictable_links_for;
  // Everything the child needs is made before the fork: the test may run
  // threads, and the child of a threaded process may not allocate.
  std::vector<char*> args, env;
  // These pointers refer to the strings in argv and environment, so neither vector may change from
  // here until the exec.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const std::string& e : environment) env.push_back(const_cast<char*>(e.c_str()));
  env.push_back(nullptr);
  const std::string directory = launch.directory.string();
  const std::string out_path = out_.string(), err_path = err_.string();
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork");
  if (pid_ == 0) {
    if (::chdir(directory.c_str()) != 0) _exit(120);
    const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(input, 0), ::dup2(out, 1), ::dup2(err, 2);
    char name[4096];
    // execve keeps the pid, so the links carry the pid of what is executed: for "x" and pid 4321,
    // x.4321.0 to x.4321.199. A relative name lands in the run's directory because of the chdir
    // above.
    for (int i = 0; !links.empty() && i < 200; ++i) {
      std::snprintf(name, sizeof name, "%s.%ld.%d", links.c_str(), static_cast<long>(::getpid()),
                    i);
      if (::symlink("/nonexistent/planted", name) != 0) _exit(121);
    }
    ::execve(args[0], args.data(), env.data());
    _exit(127);
  }
  ::close(input);
  // A pidfd becomes readable when the process ends, which lets Wait sleep in poll() and still wake
  // at once.
  pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
  // The pipe carries its bytes a few at a time, as a slow writer's would,
  // and ends once they are all in (or the program has gone).
  if (launch.input == Input::kPipe) {
    // The exchange hands the descriptor to the thread and leaves pipe_ at -1, so the destructor
    // does not close it again. The bytes are copied because the launch may be gone before the
    // thread is done.
    writer_ = std::thread([fd = std::exchange(pipe_, -1), bytes = launch.input_bytes] {
      ::signal(SIGPIPE, SIG_IGN);
      for (std::size_t at = 0; at < bytes.size();) {
        // Twelve bytes go out as 5, 5 and 2. With SIGPIPE ignored, writing to a program that has
        // gone returns an error, which ends the loop.
        const ssize_t n =
            ::write(fd, bytes.data() + at, std::min<std::size_t>(bytes.size() - at, 5));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        at += static_cast<std::size_t>(n);
      }
      ::close(fd);
    });
  }
}

Running::~Running() {
  // The kill must precede the join: a writer blocked on a full pipe gets free only once the reader
  // is gone.
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (writer_.joinable()) writer_.join();
  if (pipe_ >= 0) ::close(pipe_);
  if (pidfd_ >= 0) ::close(pidfd_);
}

std::optional<Finished> Running::Wait(std::chrono::seconds limit,
                                      const std::function<bool()>& stop) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      // The child is reaped and its pid may be reused, so the destructor must not signal it.
      pid_ = -1;
      Finished f;
      f.exited = WIFEXITED(status);
      f.code = f.exited ? WEXITSTATUS(status) : -1;
      f.signal_number = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
      f.out = ReadAll(out_);
      f.err = ReadAll(err_);
      std::error_code ec;
      fs::remove(out_, ec);
      fs::remove(err_, ec);
      fs::remove(err_.string() + ".in", ec);
      return f;
    }
    const auto now = std::chrono::steady_clock::now();
    // The child's status is checked first in each round, so a program that has ended is reported
    // even if the deadline has just passed.
    if (now > deadline || (stop && stop())) return std::nullopt;
    // Sleeps until the program ends (or it is time to ask `stop` again).
    pollfd fd{pidfd_, POLLIN, 0};
    // The remainder is cut to whole milliseconds, so one is added: 0.4 ms left becomes a 1 ms
    // sleep, not a busy loop. The sleep is capped at 5 ms with a `stop` and 1000 ms without.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
    ::poll(&fd, 1, static_cast<int>(std::min<long long>(left.count() + 1, stop ? 5 : 1000)));
  }
}

Finished RunToEnd(const Launch& launch, std::chrono::seconds limit) {
  Running running(launch);
  if (auto finished = running.Wait(limit)) return *finished;
  // A timed-out run keeps the defaults, so Describe reports it as "signal 0" followed by this
  // message.
  Finished timed_out;
  timed_out.err = "(still running after " + std::to_string(limit.count()) + " s: killed)";
  return timed_out;
}

namespace {

// How many files under `dir` process `pid` holds open.
std::size_t FilesHeldIn(pid_t pid, const fs::path& dir) {
  std::error_code ec;
  // /proc shows resolved paths, hence the canonical form. The trailing slash keeps /tmp/a from
  // matching /tmp/ab, and leaves out a descriptor on the directory itself.
  const std::string prefix = fs::weakly_canonical(dir, ec).string() + "/";
  std::size_t held = 0;
  for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    if (fs::read_symlink(fd.path(), ec).string().starts_with(prefix)) ++held;
  }
  return held;
}

}  // namespace

Finished RunToRefusal(const Launch& launch, std::size_t outputs, std::chrono::seconds limit) {
  Running running(launch);
  bool began = false;
  // The assignment keeps the last answer, which tells below whether Wait gave up because the
  // outputs were held or because time ran out.
  const auto stop = [&] { return began = FilesHeldIn(running.pid(), launch.directory) >= outputs; };
  if (auto finished = running.Wait(limit, stop)) return *finished;
  Finished not_refused;
  not_refused.err = began ? "(the run began, holding all its outputs: killed)"
                          : "(still running after " + std::to_string(limit.count()) + " s: killed)";
  return not_refused;
}

std::string Describe(const Finished& run) {
  std::string said = run.exited ? "exit " + std::to_string(run.code)
                                : "signal " + std::to_string(run.signal_number);
  return said + ", stderr: \"" + run.err + "\"";
}

}  // namespace conformance
