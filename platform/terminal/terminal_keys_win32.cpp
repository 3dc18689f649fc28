// Reading keys from a Windows console: one input record at a time, only
// until the next key is complete. A key press gives its character as UTF-8,
// or the terminal sequence it stands for when it has none (arrows, Home,
// function keys: what the console sends itself in virtual-terminal input
// mode), so that the one key decoder serves. Other records (focus, resize,
// key releases) are taken and dropped. A descriptor that is no console is
// read as bytes.

#include <io.h>
#include <windows.h>

#include <algorithm>
#include <string_view>

#include "platform/terminal/terminal_keys.h"

namespace platform {
namespace {

// The sequence an xterm sends for a key without a character; empty for
// keys that send nothing (Shift, Ctrl, ...).
std::string_view SequenceOf(WORD key) {
  switch (key) {
    case VK_UP:
      return "\x1b[A";
    case VK_DOWN:
      return "\x1b[B";
    case VK_RIGHT:
      return "\x1b[C";
    case VK_LEFT:
      return "\x1b[D";
    case VK_HOME:
      return "\x1b[H";
    case VK_END:
      return "\x1b[F";
    case VK_INSERT:
      return "\x1b[2~";
    case VK_DELETE:
      return "\x1b[3~";
    case VK_PRIOR:
      return "\x1b[5~";
    case VK_NEXT:
      return "\x1b[6~";
    case VK_F1:
      return "\x1bOP";
    case VK_F2:
      return "\x1bOQ";
    case VK_F3:
      return "\x1bOR";
    case VK_F4:
      return "\x1bOS";
    case VK_F5:
      return "\x1b[15~";
    case VK_F6:
      return "\x1b[17~";
    case VK_F7:
      return "\x1b[18~";
    case VK_F8:
      return "\x1b[19~";
    case VK_F9:
      return "\x1b[20~";
    case VK_F10:
      return "\x1b[21~";
    case VK_F11:
      return "\x1b[23~";
    case VK_F12:
      return "\x1b[24~";
    default:
      return {};
  }
}

// The UTF-8 bytes of a character of the Basic Multilingual Plane (code page
// 437 has nothing beyond it, so surrogate halves are dropped).
int Utf8Of(wchar_t c, char* out) {
  const unsigned code = static_cast<unsigned>(c);
  if (code >= 0xD800 && code <= 0xDFFF) return 0;
  if (code < 0x80) {
    out[0] = static_cast<char>(code);
    return 1;
  }
  if (code < 0x800) {
    out[0] = static_cast<char>(0xC0 | (code >> 6));
    out[1] = static_cast<char>(0x80 | (code & 0x3F));
    return 2;
  }
  out[0] = static_cast<char>(0xE0 | (code >> 12));
  out[1] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
  out[2] = static_cast<char>(0x80 | (code & 0x3F));
  return 3;
}

}  // namespace

void TerminalKeys::Pump(bool block) {
  const HANDLE input = reinterpret_cast<HANDLE>(::_get_osfhandle(fd_));
  DWORD mode = 0;
  const bool console = ::GetConsoleMode(input, &mode) != 0;
  while (!decoder_.HasKey() && !ended_) {
    if (!console) {
      std::uint8_t byte = 0;
      if (!block || ::_read(fd_, &byte, 1) != 1) {
        if (block) End();
        return;
      }
      decoder_.Feed(byte, clock_.Now());
      continue;
    }
    DWORD timeout = 0;
    if (block) {
      // Wait for a key, or for the sequence in progress to time out.
      std::optional<Micros> deadline = decoder_.Deadline();
      timeout = deadline ? static_cast<DWORD>(
                               std::clamp<Micros>((*deadline - clock_.Now() + 999) / 1000, 0, 1000))
                         : INFINITE;
    }
    const DWORD ready = ::WaitForSingleObject(input, timeout);
    if (ready == WAIT_TIMEOUT) {
      // Nothing more came: a lone Esc, or a cut sequence, may be due.
      decoder_.Tick(clock_.Now());
      if (!block) return;
      continue;
    }
    INPUT_RECORD record{};
    DWORD read = 0;
    if (ready != WAIT_OBJECT_0 || !::ReadConsoleInputW(input, &record, 1, &read)) {
      End();  // the console is gone
      return;
    }
    if (read == 0 || record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) continue;
    const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
    char bytes[3];
    std::string_view sent;
    if (key.uChar.UnicodeChar != 0) {
      sent =
          std::string_view(bytes, static_cast<std::size_t>(Utf8Of(key.uChar.UnicodeChar, bytes)));
    } else {
      sent = SequenceOf(key.wVirtualKeyCode);
    }
    for (WORD n = 0; n < std::max<WORD>(key.wRepeatCount, 1); ++n)
      for (char c : sent) decoder_.Feed(static_cast<std::uint8_t>(c), clock_.Now());
  }
}

}  // namespace platform
