// The Debian package on this machine, as a user gets it: built with CPack,
// installed with dpkg, both programs run by name from PATH, the man page
// found, and everything gone again after dpkg -r. It changes the system, so
// it runs only as root, one run at a time, and never touches an installation
// that was there before. lintian checks the same package, as any user may.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "built_files.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kPackage = "nux-release";

// What an installed package puts on the system.
const std::vector<fs::path> kInstalledFiles = {
    "/usr/bin/appform",
    "/usr/bin/intro",
    "/usr/share/man/man6/appform.6.gz",
    "/usr/share/man/man6/intro.6nux.gz",
    "/usr/share/applications/nux-intro.desktop",
    "/usr/share/applications/nux-appform.desktop",
    "/usr/libexec/nux-release/appform-from-menu",
    "/usr/share/doc/nux-release/README.md",
    "/usr/share/doc/nux-release/copyright",
    "/usr/share/doc/nux-release/changelog.gz",
    "/usr/share/lintian/overrides/nux-release",
};

struct Outcome {
  int exit_code = -1;
  std::string out;  // standard output and standard error together
};

// The programs are looked up where the package puts them; dpkg also needs
// the system directories (ldconfig, start-stop-daemon).
constexpr const char* kUserPath = "/usr/bin:/bin";
constexpr const char* kAdminPath = "/usr/sbin:/usr/bin:/sbin:/bin";

// Every command here takes seconds; one still running after this long has
// hung, and is killed with everything it started.
constexpr auto kCommandBound = std::chrono::minutes(5);

// Runs `argv` (looked up in `path`, as a shell would) in `dir` with standard
// input from /dev/null, in a small fixed environment. `out_to_null` sends its
// output to /dev/null instead of capturing it.
Outcome RunCommand(const std::vector<std::string>& argv, const fs::path& dir,
                   bool out_to_null = false, const char* path = kUserPath) {
  const fs::path capture = dir / ".run-output";
  const pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    if (chdir(dir.c_str()) != 0) _exit(126);
    const int in = open("/dev/null", O_RDONLY);
    const int out = out_to_null ? open("/dev/null", O_WRONLY)
                                : open(capture.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0) _exit(126);
    dup2(in, 0), dup2(out, 1), dup2(out, 2);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // No DISPLAY, no MANPATH, no TERM: what the programs find must come from
    // the package alone.
    setenv("PATH", path, 1);
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "MANPATH", "TERM", "COLORTERM"})
      unsetenv(name);
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  bool hung = false;
  const auto deadline = std::chrono::steady_clock::now() + kCommandBound;
  for (;;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid || (done < 0 && errno != EINTR)) break;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(-pid, SIGKILL);
      waitpid(pid, &status, 0);
      hung = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  Outcome outcome;
  outcome.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  if (!out_to_null) {
    std::ifstream in(capture, std::ios::binary);
    outcome.out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    fs::remove(capture);
  }
  if (hung) outcome.out += "\n(" + argv[0] + " still ran after 5 minutes and was killed)";
  return outcome;
}

std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Builds the package from this build tree into `dir` with CPack and returns
// its path (empty, with the reason in `why`, when that fails).
fs::path BuildPackage(const fs::path& dir, std::string& why) {
  const Outcome cpack =
      RunCommand({CPACK_COMMAND, "-G", "DEB", "--config", CPACK_CONFIG, "-B", dir.string()}, dir,
                 false, kAdminPath);
  why = cpack.out;
  if (cpack.exit_code != 0) return {};
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().extension() == ".deb") return entry.path();
  return {};
}

bool PackageInstalled(const fs::path& dir) {
  const Outcome status = RunCommand({"dpkg-query", "-W", "-f=${db:Status-Abbrev}", kPackage}, dir);
  return status.exit_code == 0 && status.out.rfind("ii", 0) == 0;
}

class ScratchDir {
 public:
  ScratchDir() {
    std::string name = (fs::temp_directory_path() / "nux-install-XXXXXX").string();
    if (mkdtemp(name.data()) != nullptr) path_ = name;
  }
  ~ScratchDir() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Removes the package at the end of the test whatever happened in between,
// once it has been installed.
class RemoveOnExit {
 public:
  explicit RemoveOnExit(const fs::path& dir) : dir_(dir) {}
  ~RemoveOnExit() {
    if (PackageInstalled(dir_)) RunCommand({"dpkg", "-r", kPackage}, dir_, false, kAdminPath);
  }

 private:
  fs::path dir_;
};

TEST(DebianPackage, InstallsRunsFromPathAndRemovesCleanly) {
  if (geteuid() != 0) GTEST_SKIP() << "installing a package needs root";

  // Another build tree's run of this test installs the same package: wait
  // for it to finish.
  const int lock = open("/tmp/nux-release-package-test.lock", O_RDWR | O_CREAT, 0600);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(flock(lock, LOCK_EX), 0);

  ScratchDir scratch;
  ASSERT_FALSE(scratch.path().empty());
  const fs::path& dir = scratch.path();
  if (PackageInstalled(dir)) GTEST_SKIP() << kPackage << " is installed already; left alone";
  for (const auto& file : kInstalledFiles)
    if (fs::exists(file)) GTEST_SKIP() << file << " exists already; left alone";
  if (RunCommand({"man", "-w", "appform"}, dir).exit_code == 0)
    GTEST_SKIP() << "a page appform(6) is installed already (make install?); left alone";

  // Build the package from this build tree into the scratch directory.
  std::string cpack_output;
  const fs::path deb = BuildPackage(dir, cpack_output);
  ASSERT_FALSE(deb.empty()) << cpack_output;

  RemoveOnExit remove_on_exit(dir);
  const Outcome install = RunCommand({"dpkg", "-i", deb.string()}, dir, false, kAdminPath);
  ASSERT_EQ(install.exit_code, 0) << install.out;
  EXPECT_TRUE(PackageInstalled(dir));
  for (const auto& file : kInstalledFiles) EXPECT_TRUE(fs::exists(file)) << file;
  // The README for those who installed the package, not the developers'.
  EXPECT_EQ(ReadFile("/usr/share/doc/nux-release/README.md"),
            ReadFile(fs::path(NUX_SOURCE_DIR) / "docs/package/README.md"));

  {
    // On the virtual clock: the same file as a piped run, without its waits.
    SCOPED_TRACE(
        "appform --headless < /dev/null > /dev/null: every answer empty, the file written");
    const fs::path work = dir / "appform-run";
    fs::create_directory(work);
    EXPECT_EQ(RunCommand({"appform", "--headless"}, work, /*out_to_null=*/true).exit_code, 0);
    std::ifstream file(work / "NuX.App", std::ios::binary);
    const std::string text(std::istreambuf_iterator<char>(file), {});
    int lines = 0;
    for (std::size_t at = text.find("\r\n"); at != std::string::npos;
         at = text.find("\r\n", at + 2))
      ++lines;
    EXPECT_EQ(lines, 23);
    EXPECT_EQ(text.substr(text.size() < 2 ? 0 : text.size() - 2), "\r\n");
  }
  {
    SCOPED_TRACE("intro --headless --frames 10");
    const Outcome intro = RunCommand({"intro", "--headless", "--frames", "10"}, dir);
    EXPECT_EQ(intro.exit_code, 0) << intro.out;
    const Outcome version = RunCommand({"intro", "--version"}, dir);
    EXPECT_EQ(version.exit_code, 0);
    EXPECT_NE(version.out.find(NUX_VERSION), std::string::npos) << version.out;
  }
  {
    // The form's menu entry runs a script of the package that starts the form
    // in its window (here, with no display, the form's one line about that).
    SCOPED_TRACE("the form's desktop entry");
    const std::string entry = ReadFile("/usr/share/applications/nux-appform.desktop");
    const std::string exec_key = "\nExec=";
    const std::size_t at = entry.find(exec_key);
    ASSERT_NE(at, std::string::npos) << entry;
    const std::size_t start = at + exec_key.size();
    const std::string exec = entry.substr(start, entry.find('\n', start) - start);
    EXPECT_EQ(exec, "/usr/libexec/nux-release/appform-from-menu");
    const Outcome menu = RunCommand({exec}, dir);
    EXPECT_EQ(menu.exit_code, 1) << menu.out;
    EXPECT_EQ(menu.out.rfind("appform: cannot open a window: no display", 0), 0) << menu.out;
  }
  {
    SCOPED_TRACE("the man pages");
    const Outcome appform_page = RunCommand({"man", "-w", "appform"}, dir);
    EXPECT_EQ(appform_page.exit_code, 0) << appform_page.out;
    EXPECT_EQ(appform_page.out, "/usr/share/man/man6/appform.6.gz\n");
    const Outcome intro_page = RunCommand({"man", "-w", "6nux", "intro"}, dir);
    EXPECT_EQ(intro_page.out, "/usr/share/man/man6/intro.6nux.gz\n");
  }

  const Outcome removal = RunCommand({"dpkg", "-r", kPackage}, dir, false, kAdminPath);
  EXPECT_EQ(removal.exit_code, 0) << removal.out;
  EXPECT_FALSE(PackageInstalled(dir));
  for (const auto& file : kInstalledFiles) EXPECT_FALSE(fs::exists(file)) << file;
  EXPECT_FALSE(fs::exists("/usr/share/doc/nux-release"));
  EXPECT_NE(RunCommand({"man", "-w", "appform"}, dir).exit_code, 0);
}

// The tags of lintian's information, pedantic and experimental levels that
// the package may carry: in a tree built without the distribution's
// hardening flags (NUX_HARDENING, which only the package tree turns on) the
// programs lack immediate binding and the fortified libc calls. Errors and
// warnings are never allowed, and neither is any other tag.
std::set<std::string> AllowedLintianTags() {
  if (NUX_HARDENED) return {};
  return {"hardening-no-bindnow", "hardening-no-fortify-functions"};
}

TEST(Lintian, FindsNoErrorNoWarningAndNoTagBeyondTheAllowed) {
  // A package of the sanitizer tree carries the sanitizers' runtime in each
  // program, which no shipped package holds (and lintian finds its words).
  if (NUX_SANITIZED) GTEST_SKIP() << "the programs of this tree are built with the sanitizers";
  ScratchDir scratch;
  ASSERT_FALSE(scratch.path().empty());
  std::string cpack_output;
  const fs::path deb = BuildPackage(scratch.path(), cpack_output);
  ASSERT_FALSE(deb.empty()) << cpack_output;

  // Every level shown, overrides applied (the override of "furthur" is
  // reported when it no longer matches anything).
  const Outcome lintian =
      RunCommand({"lintian", "--display-info", "--pedantic", "--display-experimental", "--fail-on",
                  "error,warning", deb.string()},
                 scratch.path());
  EXPECT_EQ(lintian.exit_code, 0) << lintian.out;

  // A tag line is "L: nux-release: tag [details]"; anything else (lintian's
  // note about running as root) is not a finding.
  const std::set<std::string> allowed = AllowedLintianTags();
  std::istringstream lines(lintian.out);
  int tags = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.size() < 3 || line.compare(1, 2, ": ") != 0) continue;
    std::istringstream fields(line.substr(3));
    std::string package, tag;
    fields >> package >> tag;
    if (package != std::string(kPackage) + ":") continue;
    ++tags;
    if (line[0] == 'E' || line[0] == 'W' || allowed.count(tag) == 0)
      ADD_FAILURE() << "lintian: " << line;
  }
  // A lintian that checked nothing, or printed in another form, passes
  // nothing by accident: the allowed tags of an unhardened tree are seen.
  if (!allowed.empty()) {
    EXPECT_GT(tags, 0) << lintian.out;
  }
}

// The pages as man shows them: groff finds nothing to warn about, and the
// NAME line is one that whatis and apropos can index.
TEST(ManPages, RenderWithoutWarningsAndIndexTheirName) {
  ScratchDir scratch;
  ASSERT_FALSE(scratch.path().empty());
  struct Page {
    const char* file;
    const char* whatis;
  };
  for (const Page& page : {Page{"appform.6", "appform - the NuX membership application form"},
                           Page{"intro.6", "intro - the NuX VGA intro"}}) {
    SCOPED_TRACE(page.file);
    const std::string path = std::string(NUX_SOURCE_DIR) + "/docs/man/" + page.file;
    const Outcome groff =
        RunCommand({"groff", "-man", "-Tutf8", "-ww", "-z", path}, scratch.path());
    EXPECT_EQ(groff.exit_code, 0);
    EXPECT_EQ(groff.out, "") << "warnings";
    const Outcome lexgrog = RunCommand({"lexgrog", path}, scratch.path());
    EXPECT_EQ(lexgrog.exit_code, 0) << lexgrog.out;
    EXPECT_NE(lexgrog.out.find(page.whatis), std::string::npos) << lexgrog.out;
  }
}

}  // namespace
