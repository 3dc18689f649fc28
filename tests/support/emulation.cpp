#include "emulation.h"

#include <sys/utsname.h>

#include <fstream>
#include <string>

namespace test_support {

bool RunsEmulated() {
  utsname names{};
  if (::uname(&names) != 0) return false;
  std::ifstream kernel_arch("/proc/sys/kernel/arch");
  std::string arch;
  if (!std::getline(kernel_arch, arch)) return false;  // a kernel without it: taken as native
  return arch != names.machine;
}

}  // namespace test_support
