// The console events that a SignalHold holds back on Windows. The handlers'
// first step, AwaitNoHold, is called here on threads of the test's own, as
// Windows calls the handlers on threads it starts for each event.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/host/signals.h"
#include "platform/host/win32_console_events.h"

namespace platform {
namespace {

// Waits until `condition` holds (the handler thread has got so far), for
// at most a minute: only a fault takes that long.
template <typename Condition>
[[nodiscard]] bool WaitUntil(Condition condition) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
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
        EXPECT_TRUE(WaitUntil([] { return win32::EventsWaiting() == 1; }));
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

// Windows ends the process soon after a close, log-off or shutdown whatever
// its handlers do: those events go on while a hold still lasts (as Ctrl+C
// does not, above), so that the cleanup has its turn before that end.
TEST(ConsoleEvents, AClosedConsoleGoesOnWhileAHoldLasts) {
  std::atomic<int> gone_on{0};
  std::vector<std::thread> handlers;
  {
    SignalHold hold(SignalGroup::kEnding);
    for (DWORD event : {CTRL_CLOSE_EVENT, CTRL_LOGOFF_EVENT, CTRL_SHUTDOWN_EVENT}) {
      handlers.emplace_back([&gone_on, event] {
        win32::AwaitNoHold(event);
        ++gone_on;
      });
    }
    EXPECT_TRUE(WaitUntil([&] { return gone_on == 3; })) << gone_on << " of 3 went on";
    EXPECT_EQ(win32::EventsWaiting(), 0);
  }
  for (std::thread& handler : handlers) handler.join();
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
  EXPECT_TRUE(WaitUntil([] { return win32::EventsWaiting() == 1; }));
  EXPECT_FALSE(second.load()) << "held again after the sleep";
  hold.SleepUntilSignal();
  again.join();
  EXPECT_TRUE(second.load());
}

}  // namespace
}  // namespace platform
