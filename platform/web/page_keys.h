#pragma once
// The page's keys as the DOS console reads them: the page glue turns each
// key press into a key (a character's code page 437 code; 0 and the scan
// code for an extended key) and hands it over. Waiting for a key gives the
// thread back to the browser until one comes.
//
// Typed keys wait in a buffer of 15 keys, as in the PC's BIOS: a key typed
// while 15 typed keys wait is dropped (where the PC beeped), so a flood of
// keys cannot queue up minutes of work. Text that arrives in one action
// (a word an on-screen keyboard or an input method commits, a paste) is not
// a burst of key presses: it waits whole and is fed to the form as it asks
// for keys, up to kTextKeys keys. Keys are read in the order they came.

#include <cstdint>
#include <deque>
#include <string_view>

#include "platform/pc/text_display.h"
#include "platform/pipe/pipe_keys.h"

namespace platform {

class PageKeys final : public KeySource {
 public:
  static constexpr std::size_t kTypedKeys = 15;
  static constexpr std::size_t kTextKeys = 4096;

  PageKeys();
  ~PageKeys() override;
  PageKeys(const PageKeys&) = delete;
  PageKeys& operator=(const PageKeys&) = delete;

  bool Poll() override { return extended_pending_ || !keys_.empty(); }
  std::uint8_t Take() override;

  // From the page: a typed key, one byte (Enter, Esc, Backspace, a
  // character's code), or an extended key (0 and its scan code). False
  // when the buffer was full and the key is dropped.
  bool AddKey(std::uint8_t key);
  bool AddExtendedKey(std::uint8_t scan_code);
  // One character of committed text, its code page 437 code: it waits with
  // the rest of its text, whatever the typed keys fill. False only past
  // kTextKeys waiting keys.
  bool AddCommitted(std::uint8_t key);
  // Pasted text as UTF-8, read as a pipe is (a line end is Enter; what the
  // code page lacks is dropped).
  void AddPasted(std::string_view utf8);

  std::size_t waiting() const { return keys_.size(); }

 private:
  struct Key {
    // Its byte, or 0x100 | scan code for an extended key.
    std::uint16_t code;
    // Typed: it counts against the BIOS buffer's 15.
    bool typed;
  };
  bool Add(Key key);

  std::deque<Key> keys_;
  std::size_t typed_waiting_ = 0;
  // The scan code of an extended key whose 0 has been taken.
  bool extended_pending_ = false;
  std::uint8_t pending_scan_ = 0;
  PipeDecoder paste_;
};

}  // namespace platform
