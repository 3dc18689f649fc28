/*
 * Records shown text frames with their clock time, and hands out scripted keys, moving the clock
 * on to each key's time.
 */
#include "platform/headless/headless_text.h"

#include <algorithm>

namespace platform {

void HeadlessTextDisplay::Show(const TextMemory& memory, TextCursor cursor) {
  Frame frame{clock_.Now(), {}, cursor};
  std::copy(memory.Visible().begin(), memory.Visible().end(), frame.cells.begin());
  frames.push_back(frame);
}

// Only the front key is looked at, so a later key with an earlier time waits behind it.
bool ScriptedKeys::Poll() { return queue_.empty() || queue_.front().at <= clock_.Now(); }

std::uint8_t ScriptedKeys::Take() {
  ++taken_;
  if (queue_.empty()) return 13;
  clock_.SleepUntil(queue_.front().at);
  std::uint8_t byte = queue_.front().byte;
  queue_.pop_front();
  return byte;
}

}  // namespace platform
