#pragma once
// The page's keys as the DOS console reads them: the page glue turns each
// key press into key bytes (a character's code page 437 code; 0 and the scan
// code for an extended key) and hands them over. Waiting for a key gives the
// thread back to the browser until one comes.

#include <cstdint>
#include <deque>

#include "platform/pc/text_display.h"

namespace platform {

class PageKeys final : public KeySource {
 public:
  PageKeys();
  ~PageKeys() override;
  PageKeys(const PageKeys&) = delete;
  PageKeys& operator=(const PageKeys&) = delete;

  bool Poll() override { return !keys_.empty(); }
  std::uint8_t Take() override;

  // From the page: one key byte.
  void Add(std::uint8_t key) { keys_.push_back(key); }

 private:
  std::deque<std::uint8_t> keys_;
};

}  // namespace platform
