#pragma once
// What a terminal session sends at its end and around the alternate screen,
// on every system (terminal_session_posix.cpp, terminal_session_win32.cpp).

#include <string_view>

#include "platform/terminal/sequences.h"

namespace platform::session_sequences {

// Sent at a normal end: the cursor on the first column of the bottom line,
// where the program leaves it.
inline constexpr auto kEndBytes =
    sequences::Join(sequences::kEndSynchronizedUpdate, sequences::kResetAttributes, "\x1b[25;1H",
                    sequences::kShowCursor);
// The same when a message follows: the cursor on a line of its own below
// the screen.
inline constexpr auto kEndBeforeMessageBytes =
    sequences::Join(sequences::kEndSynchronizedUpdate, sequences::kResetAttributes,
                    "\x1b[25;1H\r\n", sequences::kShowCursor);
// The alternate screen, taken with the cursor hidden; left after the bytes
// above, back to the main screen with the cursor where it was on the way in.
inline constexpr auto kAlternateScreenOn =
    sequences::Join(sequences::kEnterAlternateScreen, sequences::kHideCursor);
inline constexpr auto kAlternateScreenOff = sequences::Join(sequences::kLeaveAlternateScreen);

// The bytes of a normal end: on the alternate screen a message follows on
// the main screen anyway, below the shell's lines.
constexpr std::string_view EndBytes(bool message_follows, bool alternate) {
  return message_follows && !alternate ? sequences::View(kEndBeforeMessageBytes)
                                       : sequences::View(kEndBytes);
}

}  // namespace platform::session_sequences
