#include "platform/host/stack_limit.h"

#ifndef _WIN32
#include <sys/resource.h>
#endif

namespace platform {

bool StackBelowLeast() {
#ifdef _WIN32
  return false;  // the stack's size is in the program's header
#else
  rlimit stack{};
  return getrlimit(RLIMIT_STACK, &stack) == 0 && stack.rlim_cur != RLIM_INFINITY &&
         stack.rlim_cur < kLeastStackBytes;
#endif
}

}  // namespace platform
