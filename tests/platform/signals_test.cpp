// The one home of the program's signals: holds that hold and let go, a
// signal raised while held taken back, threads that take none, and the one
// SIGCONT handler with the hook a terminal session hangs on it.

#include "platform/host/signals.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "platform/host/signals_posix.h"

namespace platform {
namespace {

bool Held(int signal_number) {
  sigset_t now;
  pthread_sigmask(SIG_BLOCK, nullptr, &now);
  return sigismember(&now, signal_number) == 1;
}

bool Pending(int signal_number) {
  sigset_t pending;
  sigpending(&pending);
  return sigismember(&pending, signal_number) == 1;
}

TEST(Signals, AHoldHoldsItsGroupAndLetsGoAsItFoundTheMask) {
  const struct {
    SignalGroup group;
    std::vector<int> held;
    std::vector<int> not_held;
  } kCases[] = {
      {SignalGroup::kEnding, {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP}, {SIGWINCH, SIGUSR1}},
      {SignalGroup::kFromOutside,
       {SIGINT, SIGTSTP, SIGTTIN, SIGTTOU, SIGUSR1, SIGALRM, SIGPIPE},
       {SIGWINCH, SIGCONT}},
      {SignalGroup::kTerminal, {SIGINT, SIGTSTP, SIGCONT, SIGWINCH, SIGTTOU}, {SIGUSR1}},
      {SignalGroup::kResize, {SIGWINCH}, {SIGINT}},
      {SignalGroup::kBrokenPipe, {SIGPIPE}, {SIGINT}},
  };
  for (const auto& c : kCases) {
    {
      SignalHold hold(c.group);
      for (int s : c.held) EXPECT_TRUE(Held(s)) << static_cast<int>(c.group) << ": " << s;
      for (int s : c.not_held) EXPECT_FALSE(Held(s)) << static_cast<int>(c.group) << ": " << s;
    }
    for (int s : c.held) EXPECT_FALSE(Held(s)) << "after the hold: " << s;
  }
  // A hold inside one leaves the outer one's signals held.
  SignalHold outer(SignalGroup::kResize);
  { SignalHold inner(SignalGroup::kResize); }
  EXPECT_TRUE(Held(SIGWINCH));
}

// A SIGPIPE raised by a failed write is taken back, unhandled; one pending
// before the hold stays.
TEST(Signals, ASignalRaisedWhileHeldIsTakenBack) {
  {
    SignalHold hold(SignalGroup::kBrokenPipe);
    raise(SIGPIPE);
    ASSERT_TRUE(Pending(SIGPIPE));
    hold.DropRaisedWhileHeld();
    EXPECT_FALSE(Pending(SIGPIPE));
  }
  SignalHold outer(SignalGroup::kBrokenPipe);
  raise(SIGPIPE);
  {
    SignalHold hold(SignalGroup::kBrokenPipe);
    hold.DropRaisedWhileHeld();
    EXPECT_TRUE(Pending(SIGPIPE));
  }
  const sigset_t pipe = SignalSetOnly(SIGPIPE);
  int taken = 0;
  sigwait(&pipe, &taken);
  EXPECT_EQ(taken, SIGPIPE);
}

TEST(Signals, AThreadWithoutSignalsHoldsEveryOne) {
  bool all_held = false;
  std::thread thread = ThreadWithoutSignals(
      [&] { all_held = Held(SIGINT) && Held(SIGTERM) && Held(SIGWINCH) && Held(SIGUSR1); });
  thread.join();
  EXPECT_TRUE(all_held);
  EXPECT_FALSE(Held(SIGINT)) << "the caller's mask is as it was";
}

std::atomic<int> g_hook_calls{0};
void CountHook() { g_hook_calls.fetch_add(1); }

TEST(Signals, OneContinueHandlerCountsAndRunsTheHook) {
  CountContinues();
  const std::uint64_t before = Continues();
  SetContinueHook(CountHook);
  raise(SIGCONT);
  EXPECT_EQ(Continues(), before + 1);
  EXPECT_EQ(g_hook_calls.load(), 1);
  SetContinueHook(nullptr);
  raise(SIGCONT);
  EXPECT_EQ(Continues(), before + 2);
  EXPECT_EQ(g_hook_calls.load(), 1);
}

// The lists do not overlap, and none holds a signal that stops or continues.
TEST(Signals, TheListsOfEndingSignalsAreDisjoint) {
  std::multiset<int> all;
  for (auto list : {ExitCodeSignals(), CrashSignals(), OtherEndingSignals()})
    all.insert(list.begin(), list.end());
  for (int s : all) EXPECT_EQ(all.count(s), 1u) << s;
  for (int s : {SIGTSTP, SIGCONT, SIGSTOP, SIGKILL, SIGWINCH}) EXPECT_EQ(all.count(s), 0u) << s;
}

}  // namespace
}  // namespace platform
