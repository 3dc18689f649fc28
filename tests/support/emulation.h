#pragma once
// Whether a test runs under a user-mode emulator (qemu-user, as the arm64
// build's tests do on an x86-64 machine), and the emulator's limits that
// some tests meet: they skip only there, saying which.

#include <gtest/gtest.h>

namespace test_support {

// True when this process runs emulated: the processor it was built for (what
// uname() says, which qemu-user answers for the program) is not the
// kernel's own (/proc/sys/kernel/arch, which it passes on as it is).
bool RunsEmulated();

// What qemu-user does that a test cannot see past.
inline constexpr char kEmulatorIgnoresLimits[] =
    "qemu-user ignores a program's setrlimit of its stack and address space";
inline constexpr char kEmulatorCatchesEverySignal[] =
    "qemu-user catches every signal from the start, so SigCgt in /proc/PID/status tells "
    "nothing of the program's handlers";
inline constexpr char kEmulatorOutrunsTheParent[] =
    "under qemu-user a native child (the stand-in ffmpeg) starts and says so long before the "
    "emulated program has noted it, and nothing outside the program tells when it has";
inline constexpr char kEmulatorHostSyscalls[] =
    "qemu-user shows the host's system call numbers in /proc/PID/syscall";
inline constexpr char kEmulatorSaysSignals[] =
    "qemu-user writes a line of its own to the terminal when a program dies of a signal";
inline constexpr char kEmulatorHoldsDescriptors[] =
    "qemu-user holds descriptors of its own, so a program's limit on open descriptors is "
    "met elsewhere";

}  // namespace test_support

// Skips the test, with the reason, when it runs emulated.
#define NUX_SKIP_WHEN_EMULATED(reason) \
  if (::test_support::RunsEmulated()) GTEST_SKIP() << "skipped: " << (reason)
