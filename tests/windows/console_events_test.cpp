// The console events that a SignalHold holds back on Windows. The handlers'
// first step, AwaitNoHold, is called here on threads of the test's own, as
// Windows calls the handlers on threads it starts for each event.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/host/signals.h"
#include "platform/host/win32_console_events.h"

namespace platform {
namespace {

// Waits until `condition` holds (the handler thread has got so far).
template <typename Condition>
void WaitUntil(Condition condition) {
  while (!condition()) std::this_thread::yield();
}

TEST(ConsoleEvents, AHoldOfTheEndingGroupsDefersTheEventUntilItEnds) {
  for (SignalGroup group : {SignalGroup::kEnding, SignalGroup::kEndingAll,
                            SignalGroup::kFromOutside, SignalGroup::kTerminal, SignalGroup::kAll}) {
    std::atomic<bool> handled{false};
    std::thread handler;
    {
      SignalHold outer(group);
      {
        // Holds nest: the event waits for the last one.
        SignalHold inner(group);
        handler = std::thread([&] {
          win32::AwaitNoHold(CTRL_C_EVENT);
          handled = true;
        });
        WaitUntil([] { return win32::EventsWaiting() == 1; });
      }
      EXPECT_EQ(win32::EventsWaiting(), 1) << static_cast<int>(group);
      EXPECT_FALSE(handled.load()) << static_cast<int>(group);
    }
    handler.join();
    EXPECT_TRUE(handled.load());
    EXPECT_EQ(win32::EventsWaiting(), 0);
  }
}

TEST(ConsoleEvents, OtherGroupsHoldNothingBack) {
  for (SignalGroup group : {SignalGroup::kNone, SignalGroup::kSuspend, SignalGroup::kContinue,
                            SignalGroup::kResize, SignalGroup::kBrokenPipe}) {
    SignalHold hold(group);
    // Returns at once: nothing to wait for.
    win32::AwaitNoHold(CTRL_BREAK_EVENT);
    EXPECT_EQ(win32::EventsWaiting(), 0) << static_cast<int>(group);
  }
}

TEST(ConsoleEvents, OnlyTheEventsWindowsEndsOnItsOwnWaitABoundedTime) {
  EXPECT_FALSE(win32::HoldLimitOf(CTRL_C_EVENT).has_value());
  EXPECT_FALSE(win32::HoldLimitOf(CTRL_BREAK_EVENT).has_value());
  // Windows ends the process five seconds after a close, log-off or
  // shutdown: the wait leaves at least a second of that for the cleanup.
  for (DWORD event : {CTRL_CLOSE_EVENT, CTRL_LOGOFF_EVENT, CTRL_SHUTDOWN_EVENT}) {
    const auto limit = win32::HoldLimitOf(event);
    ASSERT_TRUE(limit.has_value()) << event;
    EXPECT_GT(limit->count(), 0) << event;
    EXPECT_LE(limit->count(), 4000) << event;
  }
}

TEST(ConsoleEvents, SleepUntilSignalLetsAWaitingEventGoOn) {
  SignalHold hold(SignalGroup::kEnding);
  std::atomic<bool> handled{false};
  std::thread handler([&] {
    win32::AwaitNoHold(CTRL_C_EVENT);
    handled = true;
  });
  // Whether the event comes before the sleep or during it, the sleep lets
  // it be handled and then returns with the hold taken again.
  hold.SleepUntilSignal();
  handler.join();
  EXPECT_TRUE(handled.load());
  std::atomic<bool> second{false};
  std::thread again([&] {
    win32::AwaitNoHold(CTRL_C_EVENT);
    second = true;
  });
  WaitUntil([] { return win32::EventsWaiting() == 1; });
  EXPECT_FALSE(second.load()) << "held again after the sleep";
  hold.SleepUntilSignal();
  again.join();
  EXPECT_TRUE(second.load());
}

}  // namespace
}  // namespace platform
