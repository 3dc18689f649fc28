// A library the fault tests preload into appform: before each rename it
// opens the FIFO named by NUX_TEST_RENAME_GATE for writing, which waits until
// the test opens it for reading, and writes the new name into it. The test
// thus finds the program at the last step of writing NuX.App (the temporary
// file complete, the name not yet moved) and can send it signals there.
// With NUX_TEST_RENAME_FAILS=N every rename fails instead with errno N, as a
// rename refused at the last moment would.

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern "C" int rename(const char* from, const char* to) {
  using Rename = int (*)(const char*, const char*);
  static const auto real = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
  if (const char* fails = std::getenv("NUX_TEST_RENAME_FAILS")) {
    errno = std::atoi(fails);
    return -1;
  }
  if (const char* gate = std::getenv("NUX_TEST_RENAME_GATE")) {
    const int fd = open(gate, O_WRONLY | O_CLOEXEC);
    if (fd >= 0) {
      if (write(fd, to, std::strlen(to)) < 0) {
        // The test reads what it gets; nothing to do about it here.
      }
      close(fd);
    }
  }
  return real(from, to);
}
