// Every option that writes a file (NuX.App; the screenshot, its upscale and
// the recording of both programs) against the things that may stand where
// the file goes. Each cell either writes the bytes a plain run writes, or is
// refused in one line before the run starts (a refused appform never reads
// its answers, a refused intro never runs its billion frames); either way
// the earlier file stays as it was unless it was replaced whole, nothing
// outside the directory is touched, and no temporary is left.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "built_files.h"
#include "runs.h"

namespace conformance {
namespace {

using namespace std::chrono_literals;

constexpr char kEarlier[] = "the earlier file\n";
constexpr char kAnswers[] = "Zed\ncoder\n555-0199\nAnn\nno\nno\nno\n";

// An option that writes a file, and the name it writes by default.
struct Output {
  const char* label;
  bool appform;
  const char* default_name;
  // The command line's arguments for a file of this name.
  std::function<std::vector<std::string>(const std::string& name)> args;
};

// The base name of an upscale's file: "shot-x2.png" is asked for as
// "shot.png".
std::string BaseOfUpscale(const std::string& name) {
  return name.substr(0, name.size() - std::string("-x2.png").size()) + ".png";
}

const std::vector<Output>& Outputs() {
  static const std::vector<Output> outputs = {
      {"appform_nux_app", true, "NuX.App",
       [](const std::string&) { return std::vector<std::string>{"--headless"}; }},
      {"appform_screenshot", true, "shot.png",
       [](const std::string& name) {
         return std::vector<std::string>{"--headless", "--screenshot", name};
       }},
      {"appform_upscale", true, "shot-x2.png",
       [](const std::string& name) {
         return std::vector<std::string>{"--headless", "--screenshot", BaseOfUpscale(name),
                                         "--screenshot-scale", "2"};
       }},
      {"appform_recording", true, "run.gif",
       [](const std::string& name) {
         return std::vector<std::string>{"--headless", "--record", name};
       }},
      {"intro_screenshot", false, "shot.png",
       [](const std::string& name) {
         return std::vector<std::string>{"--headless", "--frames", "3", "--screenshot", name};
       }},
      {"intro_upscale", false, "shot-x2.png",
       [](const std::string& name) {
         return std::vector<std::string>{
             "--headless",        "--frames",           "3", "--screenshot",
             BaseOfUpscale(name), "--screenshot-scale", "2"};
       }},
      {"intro_recording", false, "run.gif",
       [](const std::string& name) {
         return std::vector<std::string>{"--headless", "--frames", "3", "--record", name};
       }},
  };
  return outputs;
}

// A run of `output` writing `name` in `dir`. A run that should be refused
// gets input it would wait on for ever, or frames it would take hours for.
Launch LaunchOf(const Output& output, const fs::path& dir, const std::string& name,
                bool refused_expected) {
  Launch launch;
  launch.argv = {output.appform ? AppformBinary() : IntroBinary()};
  for (std::string& a : output.args(name)) launch.argv.push_back(std::move(a));
  if (refused_expected && !output.appform)
    std::replace(launch.argv.begin(), launch.argv.end(), std::string("3"),
                 std::string("1000000000"));
  launch.directory = dir;
  if (output.appform) {
    launch.input = refused_expected ? Input::kSilentPipe : Input::kFile;
    launch.input_bytes = kAnswers;
  }
  return launch;
}

// The file `output` writes under its own name in a fresh directory.
std::string PlainBytes(const Output& output) {
  Scratch dir("plain");
  const Finished run = RunToEnd(LaunchOf(output, dir.path(), output.default_name, false));
  EXPECT_TRUE(run.exited && run.code == 0) << output.label << ": " << Describe(run);
  const std::string bytes = ReadAll(dir.path() / output.default_name);
  EXPECT_FALSE(bytes.empty()) << output.label;
  return bytes;
}

// What stands where a file goes, made before the run in `dir` (the run's
// directory) for the file `name`.
struct Hazard {
  using Prepare = std::function<void(const fs::path& dir, const std::string& name)>;
  Hazard(const char* label_, bool refused_, Prepare prepare_)
      : label(label_), refused(refused_), prepare(std::move(prepare_)) {}
  // Run through limited_exec, where root obeys permission bits.
  Hazard Obeying() const {
    return With([](Hazard& h) { h.obey_permissions = true; });
  }
  Hazard Named(std::function<std::string(const Output&)> rename_) const {
    return With([&](Hazard& h) { h.rename = rename_; });
  }
  Hazard In(std::string subdirectory_) const {
    return With([&](Hazard& h) { h.subdirectory = subdirectory_; });
  }
  Hazard RootOnly() const {
    return With([](Hazard& h) { h.root_only = true; });
  }
  Hazard Unless(std::function<std::string(const fs::path&)> unavailable_) const {
    return With([&](Hazard& h) { h.unavailable = unavailable_; });
  }

  friend void PrintTo(const Hazard& h, std::ostream* os) { *os << h.label; }

  const char* label;
  bool refused;  // the run must be refused; else the file written
  Prepare prepare;
  bool obey_permissions = false;
  // The name to write instead of the output's own; empty: the output's own.
  std::function<std::string(const Output&)> rename;
  // The directory to run in, under the cell's own ("in": for every output;
  // any other: for NuX.App, whose name is fixed); empty: the cell's.
  std::string subdirectory;
  bool root_only = false;
  // Why a cell cannot be tried here; empty when it can.
  std::function<std::string(const fs::path& dir)> unavailable;

 private:
  Hazard With(const std::function<void(Hazard&)>& change) const {
    Hazard copy = *this;
    change(copy);
    return copy;
  }
};

void Earlier(const fs::path& dir, const std::string& name) { WriteAll(dir / name, kEarlier); }

// Sets or clears chattr's append-only flag; false where the file system or
// the process cannot.
bool SetAppendOnly(const fs::path& path, bool on) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (done) {
    flags = on ? flags | FS_APPEND_FL : flags & ~FS_APPEND_FL;
    done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return done;
}

// A name of exactly 255 bytes that ends as `name` does.
std::string LongestNameLike(const std::string& name) {
  const auto dot = name.find('.');
  const std::string stem = name.substr(0, dot), extension = name.substr(dot);
  const std::string tail = stem.ends_with("-x2") ? "-x2" : "";
  const std::string head = stem.substr(0, stem.size() - tail.size());
  return head + std::string(255 - name.size(), 'n') + tail + extension;
}

// Another user's uid, who owns the shared directory and the earlier file.
constexpr uid_t kOtherUser = 64123;

const std::vector<Hazard>& Hazards() {
  const auto nothing = [](const fs::path&, const std::string&) {};
  const auto in_a_script = [](const char* prefix) {
    return [prefix](const Output& o) { return std::string(prefix) + o.default_name; };
  };
  static const std::vector<Hazard> hazards = {
      Hazard("new_file", false, nothing),
      Hazard("earlier_file", false, Earlier),
      Hazard("symlink_to_a_file_elsewhere", false,
             [](const fs::path& d, const std::string& name) {
               WriteAll(d.parent_path() / "victim", kEarlier);
               fs::create_symlink("../victim", d / name);
             })
          .In("in"),
      Hazard("symlink_to_a_directory", false,
             [](const fs::path& d, const std::string& name) {
               fs::create_directory(d.parent_path() / "elsewhere");
               fs::create_directory_symlink("../elsewhere", d / name);
             })
          .In("in"),
      Hazard("dangling_symlink", false,
             [](const fs::path& d, const std::string& name) {
               fs::create_symlink("/nonexistent/target", d / name);
             }),
      Hazard(
          "fifo_without_a_reader", false,
          [](const fs::path& d, const std::string& name) { ::mkfifo((d / name).c_str(), 0644); }),
      Hazard("directory_of_that_name", true,
             [](const fs::path& d, const std::string& name) { fs::create_directory(d / name); }),
      // By its mode, whoever runs the program: root is refused too.
      Hazard("read_only_file", true,
             [](const fs::path& d, const std::string& name) {
               Earlier(d, name);
               ::chmod((d / name).c_str(), 0444);
             }),
      Hazard("read_only_directory", true,
             [](const fs::path& d, const std::string& name) {
               Earlier(d, name);
               ::chmod(d.c_str(), 0555);
             })
          .Obeying(),
      // Another user's writable file in a shared directory with the sticky
      // bit: the rename over it would fail.
      Hazard("sticky_directory", true,
             [](const fs::path& d, const std::string& name) {
               Earlier(d, name);
               ::chmod((d / name).c_str(), 0666);
               if (::chown((d / name).c_str(), kOtherUser, kOtherUser) != 0 ||
                   ::chown(d.c_str(), kOtherUser, kOtherUser) != 0)
                 ADD_FAILURE() << "chown: " << std::strerror(errno);
               ::chmod(d.c_str(), 01777);
             })
          .Obeying()
          .RootOnly(),
      Hazard("append_only_directory", true,
             [](const fs::path& d, const std::string&) { SetAppendOnly(d, true); })
          .Unless([](const fs::path& d) {
            return SetAppendOnly(d, true) && SetAppendOnly(d, false)
                       ? std::string()
                       : std::string("this file system or process sets no append-only flag");
          }),
      // Links laid where the temporaries of a writer with foreseeable names
      // would go: the child lays them for its own pid before it starts the
      // program (Launch::predictable_links_for).
      Hazard("links_at_foreseeable_temporary_names", false, nothing),
      Hazard("name_of_255_bytes", false, Earlier)
          .Named([](const Output& o) { return LongestNameLike(o.default_name); })
          .In(std::string(255, 'd')),
      Hazard("greek_name", false, Earlier).Named(in_a_script("Ωμέγα-")).In("Ελληνικά"),
      Hazard("cyrillic_name", false, Earlier).Named(in_a_script("Привет-")).In("Кириллица"),
      Hazard("cjk_name", false, Earlier).Named(in_a_script("中文-")).In("漢字"),
      Hazard("accented_and_emoji_name", false, Earlier)
          .Named(in_a_script("Zoë 🙂 "))
          .In("Größe ✓"),
  };
  return hazards;
}

class OutputPaths : public ::testing::TestWithParam<Hazard> {};

TEST_P(OutputPaths, EachOutputIsWrittenWholeOrRefusedBeforeTheRun) {
  const Hazard& hazard = GetParam();
  if (hazard.root_only && ::geteuid() != 0) GTEST_SKIP() << "needs root to make another's file";
  for (const Output& output : Outputs()) {
    SCOPED_TRACE(output.label);
    const std::string plain = PlainBytes(output);
    Scratch cell(hazard.label);
    fs::path dir = cell.path();
    // NuX.App's name is fixed: names are tried on the directory instead.
    const bool fixed_name = output.default_name == std::string("NuX.App");
    if (!hazard.subdirectory.empty() && (fixed_name || hazard.subdirectory == "in"))
      dir /= hazard.subdirectory;
    fs::create_directories(dir);
    if (hazard.unavailable) {
      if (const std::string why = hazard.unavailable(dir); !why.empty()) GTEST_SKIP() << why;
    }
    std::string name = output.default_name;
    if (hazard.rename && !fixed_name) {
      const std::string renamed = hazard.rename(output);
      if (!renamed.empty()) name = renamed;
    }
    // The files a run writes besides the one under test.
    std::set<std::string> others;
    if (output.appform && !fixed_name) others.insert("NuX.App");
    if (name.ends_with("-x2.png")) others.insert(BaseOfUpscale(name));
    hazard.prepare(dir, name);
    const std::string earlier =
        fs::is_regular_file(fs::symlink_status(dir / name)) ? ReadAll(dir / name) : std::string();
    const std::vector<std::string> before = NamesIn(dir);
    const std::vector<std::string> beside_before = NamesIn(cell.path());
    Launch launch = LaunchOf(output, dir, name, hazard.refused);
    launch.obey_permissions = hazard.obey_permissions;
    if (hazard.label == std::string("links_at_foreseeable_temporary_names"))
      launch.predictable_links_for = name;
    const Finished run =
        hazard.refused ? RunToRefusal(launch, 1 + others.size(), 60s) : RunToEnd(launch, 60s);
    if (hazard.label == std::string("append_only_directory")) SetAppendOnly(dir, false);
    if (hazard.label == std::string("read_only_directory")) ::chmod(dir.c_str(), 0755);
    const std::string program = output.appform ? "appform: " : "intro: ";
    EXPECT_EQ(run.out, "");
    if (hazard.refused) {
      EXPECT_TRUE(run.exited && run.code == 1) << Describe(run);
      EXPECT_TRUE(run.err.starts_with(program) && run.err.ends_with("\n") &&
                  std::count(run.err.begin(), run.err.end(), '\n') == 1)
          << "one line of ours: " << run.err;
      EXPECT_EQ(NamesIn(dir), before) << "nothing made, nothing left";
      if (!earlier.empty()) {
        EXPECT_EQ(ReadAll(dir / name), earlier) << "the earlier file";
      }
    } else {
      EXPECT_TRUE(run.exited && run.code == 0) << Describe(run);
      EXPECT_EQ(run.err, "");
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / name))) << name;
      EXPECT_EQ(ReadAll(dir / name), plain) << "the bytes of a plain run";
      std::set<std::string> allowed(before.begin(), before.end());
      allowed.insert(name);
      allowed.insert(others.begin(), others.end());
      for (const std::string& left : NamesIn(dir)) {
        // The links the attacker laid are the attacker's.
        std::error_code ec;
        if (fs::read_symlink(dir / left, ec) == "/nonexistent/planted") continue;
        EXPECT_TRUE(allowed.count(left)) << "left behind: " << left;
      }
    }
    // Nothing outside the run's directory is touched: a link's target, the
    // directory a link names.
    if (dir != cell.path()) {
      EXPECT_EQ(NamesIn(cell.path()), beside_before);
      if (fs::exists(cell.path() / "victim")) {
        EXPECT_EQ(ReadAll(cell.path() / "victim"), kEarlier);
      }
      if (fs::exists(cell.path() / "elsewhere")) {
        EXPECT_TRUE(NamesIn(cell.path() / "elsewhere").empty());
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, OutputPaths, ::testing::ValuesIn(Hazards()),
                         [](const auto& info) { return std::string(info.param.label); });

// Runs at once into one directory: every one ends whole, the file is one
// run's bytes, and no temporary is left.
TEST(OutputPathsAtOnce, RunsAtOnceEachWriteTheWholeFile) {
  constexpr int kRuns = 8;
  for (const Output& output : Outputs()) {
    SCOPED_TRACE(output.label);
    const std::string plain = PlainBytes(output);
    Scratch dir("at-once");
    Earlier(dir.path(), output.default_name);
    std::vector<std::unique_ptr<Running>> runs;
    for (int i = 0; i < kRuns; ++i)
      runs.push_back(
          std::make_unique<Running>(LaunchOf(output, dir.path(), output.default_name, false)));
    for (auto& running : runs) {
      const std::optional<Finished> run = running->Wait(120s);
      ASSERT_TRUE(run) << "did not end";
      EXPECT_TRUE(run->exited && run->code == 0) << Describe(*run);
    }
    EXPECT_EQ(ReadAll(dir.path() / output.default_name), plain);
    for (const std::string& left : NamesIn(dir.path()))
      EXPECT_TRUE(left == output.default_name || left == "NuX.App" || left == "shot.png")
          << "left behind: " << left;
  }
}

// A disk full to the last byte (a small tmpfs in a mount namespace of the
// test's own) over an earlier file: one line naming the file, the earlier
// file as it was, no temporary.
TEST(OutputPathsFullDisk, AFullDiskLeavesTheEarlierFileAndNoTemporary) {
  Scratch dir("full-disk");
  if (::unshare(CLONE_NEWNS) != 0 ||
      ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      ::mount("tmpfs", dir.path().c_str(), "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "cannot mount a small tmpfs here: " << std::strerror(errno);
  for (const Output& output : Outputs()) {
    SCOPED_TRACE(output.label);
    const fs::path cell = dir.path() / output.label;
    fs::create_directories(cell);
    Earlier(cell, output.default_name);
    // The rest of the disk taken, to its last block.
    {
      const int fd = ::open((dir.path() / "filler").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      const std::string block(4096, 'x');
      while (::write(fd, block.data(), block.size()) > 0) {
      }
      while (::write(fd, "x", 1) > 0) {
      }
      ::close(fd);
    }
    const std::vector<std::string> before = NamesIn(cell);
    const Finished run = RunToEnd(LaunchOf(output, cell, output.default_name, false), 60s);
    EXPECT_TRUE(run.exited && run.code == 1) << Describe(run);
    // One line for each file that could not be written, each naming the
    // reason.
    std::size_t lines = 0;
    for (std::size_t at = 0; at < run.err.size(); ++lines) {
      const std::size_t end = run.err.find('\n', at);
      const std::string line = run.err.substr(at, end - at);
      EXPECT_TRUE(line.ends_with(std::strerror(ENOSPC))) << line;
      at = end == std::string::npos ? run.err.size() : end + 1;
    }
    EXPECT_GE(lines, 1u);
    EXPECT_EQ(ReadAll(cell / output.default_name), kEarlier);
    for (const std::string& left : NamesIn(cell))
      EXPECT_TRUE(std::find(before.begin(), before.end(), left) != before.end() ||
                  left == "NuX.App" || left == "shot.png")
          << "left behind: " << left;
    fs::remove(dir.path() / "filler");
  }
  ::umount(dir.path().c_str());
}

// The last step refused after all (a rename that fails, injected by a
// preloaded library): one line naming the step, the earlier file, no
// temporary.
TEST(OutputPathsLastStep, ARenameThatFailsIsNamedAndLeavesNoTemporary) {
  for (const Output& output : Outputs()) {
    SCOPED_TRACE(output.label);
    Scratch dir("last-step");
    Earlier(dir.path(), output.default_name);
    const std::vector<std::string> before = NamesIn(dir.path());
    Launch launch = LaunchOf(output, dir.path(), output.default_name, false);
    const char* asan = std::getenv("ASAN_OPTIONS");
    launch.environment = {std::string("LD_PRELOAD=") + RENAME_GATE, "NUX_TEST_RENAME_FAILS=1",
                          std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") +
                              "verify_asan_link_order=0"};
    const Finished run = RunToEnd(launch, 60s);
    EXPECT_TRUE(run.exited && run.code == 1) << Describe(run);
    EXPECT_NE(run.err.find(output.default_name + std::string(": cannot replace: ") +
                           std::strerror(EPERM)),
              std::string::npos)
        << run.err;
    EXPECT_EQ(ReadAll(dir.path() / output.default_name), kEarlier);
    for (const std::string& left : NamesIn(dir.path()))
      EXPECT_TRUE(std::find(before.begin(), before.end(), left) != before.end())
          << "left behind: " << left;
  }
}

// A small stack (ulimit -s): refused in one line below the least the
// programs run in, else the whole run and the plain bytes.
TEST(OutputPathsLimits, ASmallStackIsRefusedInOneLineOrRunsWhole) {
  for (const int kilobytes : {32, 63, 64, 100, 200}) {
    for (const Output& output : Outputs()) {
      SCOPED_TRACE(output.label + std::string(" at ") + std::to_string(kilobytes) + " KB");
      const std::string plain = PlainBytes(output);
      Scratch dir("stack");
      Launch launch = LaunchOf(output, dir.path(), output.default_name, false);
      launch.argv.insert(
          launch.argv.begin(),
          {"/bin/sh", "-c", "ulimit -s " + std::to_string(kilobytes) + " && exec \"$@\"", "sh"});
      const Finished run = RunToEnd(launch, 60s);
      const std::string program = output.appform ? "appform" : "intro";
      if (kilobytes < 64) {
        EXPECT_TRUE(run.exited && run.code == 1) << Describe(run);
        EXPECT_EQ(run.err, program + ": out of memory (the stack limit is below 64 KB)\n");
        EXPECT_TRUE(NamesIn(dir.path()).empty());
      } else {
        EXPECT_TRUE(run.exited && run.code == 0) << Describe(run);
        EXPECT_EQ(ReadAll(dir.path() / output.default_name), plain);
      }
    }
  }
}

}  // namespace
}  // namespace conformance
