// The terminal session in a Windows console: the console's own
// virtual-terminal output (ENABLE_VIRTUAL_TERMINAL_PROCESSING) in UTF-8, so
// that the screen writer's sequences serve as they are, and console input
// without line editing or echo, read as key events (terminal_keys_win32.cpp).
// Modes and code pages go back as found at a normal end, a hang-up, and on
// Ctrl+C, Ctrl+Break or the console's close. A resize is seen by comparing
// the console's size with the size last drawn at. Windows has no job control:
// the program is always in the foreground.

#include <io.h>
#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <stdexcept>

#include "platform/host/win32_console_events.h"
#include "platform/terminal/session_sequences.h"
#include "platform/terminal/terminal_session.h"

namespace platform {
namespace {

using session_sequences::kAlternateScreenOff;
using session_sequences::kAlternateScreenOn;

// The one session's console: the modes and code pages as found. Read by the
// console event handler, which runs on a thread of its own.
struct ConsoleState {
  HANDLE input = INVALID_HANDLE_VALUE;
  HANDLE output = INVALID_HANDLE_VALUE;
  DWORD input_mode = 0;
  DWORD output_mode = 0;
  UINT input_code_page = 0;
  UINT output_code_page = 0;
  std::atomic<bool> drawn{false};
  std::atomic<bool> alternate{false};
  std::atomic<bool> restored{true};
  TerminalSize drawn_size{};
  bool redraw = false;
};

ConsoleState g_console;
bool g_session_active = false;

HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

// A console, not merely a character device (NUL is one too).
bool IsConsole(int fd) {
  DWORD mode = 0;
  return fd >= 0 && ::GetConsoleMode(HandleOf(fd), &mode) != 0;
}

void Send(HANDLE output, const char* bytes, std::size_t size) {
  while (size > 0) {
    DWORD written = 0;
    if (!::WriteFile(output, bytes, static_cast<DWORD>(size), &written, nullptr) || written == 0)
      return;
    bytes += written;
    size -= written;
  }
}

// Gives the console back as found; once.
void GiveBack(bool message_follows = false) {
  ConsoleState& s = g_console;
  if (s.restored.exchange(true)) return;
  if (s.output != INVALID_HANDLE_VALUE) {
    const std::string_view end = session_sequences::EndBytes(message_follows, s.alternate.load());
    if (s.drawn.load()) Send(s.output, end.data(), end.size());
    if (s.alternate.load())
      Send(s.output, kAlternateScreenOff.data(), kAlternateScreenOff.size() - 1);
    ::SetConsoleMode(s.output, s.output_mode);
    if (s.output_code_page != 0) ::SetConsoleOutputCP(s.output_code_page);
  }
  if (s.input != INVALID_HANDLE_VALUE) {
    ::SetConsoleMode(s.input, s.input_mode);
    if (s.input_code_page != 0) ::SetConsoleCP(s.input_code_page);
  }
}

// Ctrl+C, Ctrl+Break, the console closed: once no critical section holds
// the event back, the console back, then the next handler (the files'
// cleanup, then Windows' own, which ends the process).
BOOL WINAPI OnConsoleEvent(DWORD event) {
  win32::AwaitNoHold(event);
  GiveBack();
  return FALSE;
}

}  // namespace

std::optional<TerminalSize> TerminalSession::Size(int fd) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (fd < 0 || !::GetConsoleScreenBufferInfo(HandleOf(fd), &info)) return std::nullopt;
  const int columns = info.srWindow.Right - info.srWindow.Left + 1;
  const int rows = info.srWindow.Bottom - info.srWindow.Top + 1;
  if (columns <= 0 || rows <= 0) return std::nullopt;
  return TerminalSize{columns, rows};
}

bool TerminalSession::IsTerminal(int fd) { return IsConsole(fd); }

ColourMode TerminalSession::DefaultColourMode() { return ColourMode::kDirect; }

bool TerminalSession::Dumb() { return false; }  // a console draws whatever TERM says

GlyphSet TerminalSession::DefaultGlyphSet() { return GlyphSet::kUnicode; }

TerminalSession::TerminalSession(int input_fd, int output_fd) {
  if (g_session_active) throw std::logic_error("a terminal session is already active");
  if (IsConsole(input_fd)) input_fd_ = input_fd;
  if (IsConsole(output_fd)) output_fd_ = output_fd;
  if (input_fd_ < 0 && output_fd_ < 0) return;

  ConsoleState& s = g_console;
  s.input = s.output = INVALID_HANDLE_VALUE;
  s.input_code_page = s.output_code_page = 0;
  s.drawn = s.alternate = false;
  s.redraw = false;
  if (output_fd_ >= 0) {
    s.output = HandleOf(output_fd_);
    ::GetConsoleMode(s.output, &s.output_mode);
    ::SetConsoleMode(s.output, ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING |
                                   DISABLE_NEWLINE_AUTO_RETURN);
    s.output_code_page = ::GetConsoleOutputCP();
    ::SetConsoleOutputCP(CP_UTF8);
    s.drawn_size = OutputSize();
  }
  if (input_fd_ >= 0) {
    // No line editing, no echo, no mouse or selection; Ctrl+C still ends
    // the program, and keys come as the terminal sequences they stand for.
    s.input = HandleOf(input_fd_);
    ::GetConsoleMode(s.input, &s.input_mode);
    ::SetConsoleMode(s.input, ENABLE_PROCESSED_INPUT | ENABLE_WINDOW_INPUT |
                                  ENABLE_VIRTUAL_TERMINAL_INPUT | ENABLE_EXTENDED_FLAGS);
    s.input_code_page = ::GetConsoleCP();
    ::SetConsoleCP(CP_UTF8);
  }
  s.restored = false;
  win32::AddConsoleHandler(OnConsoleEvent);
  g_session_active = true;
  active_ = true;
}

TerminalSession::~TerminalSession() { Restore(); }

void TerminalSession::Restore(bool message_follows) {
  if (!active_) return;
  GiveBack(message_follows);
  win32::RemoveConsoleHandler(OnConsoleEvent);
  g_session_active = false;
  active_ = false;
}

bool TerminalSession::Foreground() { return active_; }

void TerminalSession::Write(std::string_view bytes) {
  if (output_fd_ < 0 || output_failed_ || bytes.empty() || !active_) return;
  const HANDLE output = g_console.output;
  while (!bytes.empty()) {
    DWORD written = 0;
    if (!::WriteFile(output, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
        written == 0) {
      output_failed_ = true;
      return;
    }
    bytes.remove_prefix(written);
  }
  g_console.drawn = true;
}

void TerminalSession::HangUp() {
  Restore();
  std::exit(128 + 1);  // as SIGHUP ends it elsewhere
}

void TerminalSession::UseAlternateScreen() {
  if (!active_ || output_fd_ < 0 || g_console.alternate.load()) return;
  Write(sequences::View(kAlternateScreenOn));
  g_console.alternate = true;
}

bool TerminalSession::RedrawRequested() const {
  if (!active_) return false;
  if (g_console.redraw) return true;
  const TerminalSize now = OutputSize();
  return now.columns != g_console.drawn_size.columns || now.rows != g_console.drawn_size.rows;
}

bool TerminalSession::TakeRedrawRequest() {
  const bool requested = RedrawRequested();
  g_console.redraw = false;
  g_console.drawn_size = OutputSize();
  return requested;
}

}  // namespace platform
