// limited_exec [--file-size BYTES] PROGRAM [ARGUMENT...]
//
// Runs PROGRAM with a limit on the size of the files it may write (what a
// quota or `ulimit -f` does) and, when started by root, without the
// capabilities that let root pass permission bits, so that they stop it as
// they stop any user. The user stays the same, so PROGRAM is reachable
// wherever the build tree is. Signal dispositions are left as they are: the
// program decides what SIGXFSZ does.

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "file_permissions.h"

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
  if (!test_support::ObeyFilePermissions()) {
    std::perror("limited_exec: cannot drop the capabilities that pass permission bits");
    return 122;
  }
  execv(argv[first], argv + first);
  std::perror(argv[first]);
  return 127;
}
