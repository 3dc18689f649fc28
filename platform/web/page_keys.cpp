#include "platform/web/page_keys.h"

#include <emscripten.h>

#include <string>

#include "platform/charset/cp437.h"

// clang-format off
// The page learns where its keys go; keys typed before then wait in the page
// and are handed over now (Module.nuxKeysReady).
EM_JS(void, nux_attach_keys, (void* keys), {
  Module.nuxKeys = keys;
  if (keys && typeof Module.nuxKeysReady === 'function') Module.nuxKeysReady();
});
// clang-format on

// Resolves when the page hands over the next key (Module.nuxKeyArrived).
// clang-format off
EM_ASYNC_JS(void, nux_wait_for_key, (), {
  await new Promise((resolve) => { Module.nuxKeyArrived = resolve; });
  Module.nuxKeyArrived = null;
});
// clang-format on

extern "C" {
// A key byte as it is: Enter, Esc, Backspace, Tab. 1 when taken, 0 when the
// buffer was full.
EMSCRIPTEN_KEEPALIVE int nux_text_key(void* keys, int key) {
  return static_cast<platform::PageKeys*>(keys)->AddKey(static_cast<std::uint8_t>(key));
}
// An extended key: 0 and then its scan code.
EMSCRIPTEN_KEEPALIVE int nux_text_extended_key(void* keys, int scan_code) {
  return static_cast<platform::PageKeys*>(keys)->AddExtendedKey(
      static_cast<std::uint8_t>(scan_code));
}
// A typed character: its code page 437 code. -1 when the code page lacks it
// (dropped, as a terminal drops it), else as nux_text_key.
EMSCRIPTEN_KEEPALIVE int nux_text_character(void* keys, int code_point) {
  const auto byte = platform::UnicodeToCp437(static_cast<char32_t>(code_point));
  if (!byte) return -1;
  return static_cast<platform::PageKeys*>(keys)->AddKey(*byte);
}
// A character of text committed in one action (an on-screen keyboard's
// word, an input method's or a dead key's letter): its code point. -1 when
// the code page lacks it (dropped), 0 when too much text waits, else 1.
EMSCRIPTEN_KEEPALIVE int nux_text_committed(void* keys, int code_point) {
  const auto byte = platform::UnicodeToCp437(static_cast<char32_t>(code_point));
  if (!byte) return -1;
  return static_cast<platform::PageKeys*>(keys)->AddCommitted(*byte);
}
// One character of pasted text.
EMSCRIPTEN_KEEPALIVE void nux_text_pasted(void* keys, int code_point) {
  std::string utf8;
  platform::AppendUtf8(utf8, static_cast<char32_t>(code_point));
  static_cast<platform::PageKeys*>(keys)->AddPasted(utf8);
}
}

namespace platform {

PageKeys::PageKeys() { nux_attach_keys(this); }

PageKeys::~PageKeys() { nux_attach_keys(nullptr); }

bool PageKeys::Add(Key key) {
  if (key.typed ? typed_waiting_ >= kTypedKeys : keys_.size() >= kTextKeys) return false;
  keys_.push_back(key);
  if (key.typed) ++typed_waiting_;
  return true;
}

bool PageKeys::AddKey(std::uint8_t key) { return Add({key, true}); }

bool PageKeys::AddExtendedKey(std::uint8_t scan_code) {
  return Add({static_cast<std::uint16_t>(0x100 | scan_code), true});
}

bool PageKeys::AddCommitted(std::uint8_t key) { return Add({key, false}); }

void PageKeys::AddPasted(std::string_view utf8) {
  for (const char c : utf8) paste_.Feed(static_cast<std::uint8_t>(c));
  while (paste_.HasKey()) Add({paste_.TakeKey(), false});
}

std::uint8_t PageKeys::Take() {
  if (extended_pending_) {
    extended_pending_ = false;
    return pending_scan_;
  }
  while (keys_.empty()) nux_wait_for_key();
  const Key key = keys_.front();
  keys_.pop_front();
  if (key.typed) --typed_waiting_;
  if (key.code > 0xFF) {
    extended_pending_ = true;
    pending_scan_ = static_cast<std::uint8_t>(key.code & 0xFF);
    return 0;
  }
  return static_cast<std::uint8_t>(key.code);
}

}  // namespace platform
