#pragma once
// CPU time, user and system, in seconds: of this process (RUSAGE_SELF) or of
// its children that have ended and been waited for (RUSAGE_CHILDREN).

#include <sys/resource.h>

namespace bench {

inline double CpuSeconds(int who = RUSAGE_SELF) {
  rusage usage{};
  getrusage(who, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace bench
