// limited_exec [--file-size BYTES] PROGRAM [ARGUMENT...]
//
// Runs PROGRAM with a limit on the size of the files it may write (what a
// quota or `ulimit -f` does) and, when started by root, as the unprivileged
// user 65534, so that permission bits stop it as they stop any user. Signal
// dispositions are left as they are: the program decides what SIGXFSZ does.

#include <grp.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  int first = 1;
  if (argc > 2 && std::strcmp(argv[1], "--file-size") == 0) {
    const rlim_t bytes = std::strtoull(argv[2], nullptr, 10);
    const rlimit limit{bytes, bytes};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 120;
    first = 3;
  }
  if (first >= argc) {
    std::fprintf(stderr, "usage: limited_exec [--file-size BYTES] PROGRAM [ARGUMENT...]\n");
    return 121;
  }
  if (geteuid() == 0) {
    const gid_t nobody = 65534;
    if (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0) return 122;
  }
  execv(argv[first], argv + first);
  std::perror(argv[first]);
  return 127;
}
