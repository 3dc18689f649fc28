#include "file_permissions.h"

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace test_support {

bool ObeyFilePermissions() {
  constexpr int kBypass[] = {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER};
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (syscall(SYS_capget, &header, data) != 0) return false;
  bool held = false;
  for (int cap : kBypass) held |= (data[0].effective | data[0].permitted) & (1u << cap);
  // A program that root starts gets the bounding set back, so drop them there
  // first (it needs CAP_SETPCAP, still held until the capset below).
  for (int cap : kBypass) {
    if (prctl(PR_CAPBSET_READ, cap) == 1 && prctl(PR_CAPBSET_DROP, cap) != 0 && held) return false;
  }
  for (int cap : kBypass) {
    const __u32 bit = 1u << cap;
    data[0].effective &= ~bit;
    data[0].permitted &= ~bit;
    data[0].inheritable &= ~bit;
  }
  return syscall(SYS_capset, &header, data) == 0;
}

}  // namespace test_support
