#include "platform/web/page_keys.h"

#include <emscripten.h>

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
// A key byte as it is: Enter, Esc, Backspace, or 0 and a scan code after it.
EMSCRIPTEN_KEEPALIVE void nux_text_key(void* keys, int key) {
  static_cast<platform::PageKeys*>(keys)->Add(static_cast<std::uint8_t>(key));
}
// A typed character: its code page 437 code, or nothing when the code page
// lacks it (as a terminal drops it).
EMSCRIPTEN_KEEPALIVE void nux_text_character(void* keys, int code_point) {
  if (const auto byte = platform::UnicodeToCp437(static_cast<char32_t>(code_point)))
    static_cast<platform::PageKeys*>(keys)->Add(*byte);
}
}

namespace platform {

PageKeys::PageKeys() { nux_attach_keys(this); }

PageKeys::~PageKeys() { nux_attach_keys(nullptr); }

std::uint8_t PageKeys::Take() {
  while (keys_.empty()) nux_wait_for_key();
  const std::uint8_t key = keys_.front();
  keys_.pop_front();
  return key;
}

}  // namespace platform
