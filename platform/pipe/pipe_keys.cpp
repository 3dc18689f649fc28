#include "platform/pipe/pipe_keys.h"

#ifndef _WIN32
#include <poll.h>
#include <unistd.h>
#endif

#include <cerrno>

#include "platform/bios_codes.h"
#include "platform/cp437.h"

namespace platform {

void PipeDecoder::Feed(std::uint8_t byte) {
  if (ended_) return;
  bool after_cr = after_cr_;
  after_cr_ = false;
  if (utf8_.pending() || byte >= 0x80) {
    Utf8Decoder::Result result = utf8_.Feed(byte);
    if (result == Utf8Decoder::Result::kCharacter) {
      if (auto cp437 = UnicodeToCp437(utf8_.code_point())) keys_.push_back(*cp437);
      return;
    }
    if (result == Utf8Decoder::Result::kNone || !utf8_.retry()) return;
    // The byte that broke a cut character counts on its own.
    if (byte >= 0x80) {
      Feed(byte);
      return;
    }
  }
  switch (byte) {
    case '\r':
      keys_.push_back(kEnterKey);
      after_cr_ = true;
      return;
    case '\n':
      if (!after_cr) keys_.push_back(kEnterKey);
      return;
    case kEscKey:
      keys_.push_back(kEscKey);
      return;
    case kBackspaceKey:
    case 127:  // DEL, what most terminals send for Backspace
      keys_.push_back(kBackspaceKey);
      return;
    default:
      if (byte >= 0x20) keys_.push_back(byte);  // other control characters are dropped
      return;
  }
}

void PipeDecoder::End() {
  utf8_.Reset();
  ended_ = true;
}

std::uint8_t PipeDecoder::TakeKey() {
  if (keys_.empty()) return 13;
  std::uint8_t key = keys_.front();
  keys_.pop_front();
  return key;
}

#ifndef _WIN32  // Windows: pipe_keys_win32.cpp
void PipeKeys::Fill(bool block) {
  while (!decoder_.HasKey()) {
    pollfd pfd{fd_, POLLIN, 0};
    int ready = ::poll(&pfd, 1, block ? -1 : 0);
    if (ready < 0) {
      if (errno == EINTR) continue;
      decoder_.End();
      return;
    }
    if (ready == 0) return;  // nothing waiting
    std::uint8_t byte = 0;
    ssize_t n = ::read(fd_, &byte, 1);
    if (n == 1) {
      decoder_.Feed(byte);
    } else if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
      continue;
    } else {
      decoder_.End();  // end of input, or an error that ends it
    }
  }
}
#endif

bool PipeKeys::Poll() {
  Fill(polls_wait_);
  return decoder_.HasKey();
}

std::uint8_t PipeKeys::Take() {
  Fill(true);
  return decoder_.TakeKey();
}

}  // namespace platform
