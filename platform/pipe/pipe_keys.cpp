#include "platform/pipe/pipe_keys.h"

#include <stdio.h>
#include <sys/stat.h>

#include <vector>

#include "platform/charset/cp437.h"
#include "platform/pc/bios_codes.h"
#include "platform/pipe/pipe_keys_os.h"

namespace platform {

void PipeDecoder::Push(std::uint8_t key) {
  if (key == kEnterKey || key == kEscKey) {
    line_filled_ = 0;
  } else if (key == kBackspaceKey) {
    if (line_filled_ > 0) --line_filled_;
  } else if (line_capacity_ != 0) {
    if (line_filled_ == line_capacity_) return;  // the field is full
    ++line_filled_;
  }
  keys_.push_back(key);
}

void PipeDecoder::Feed(std::uint8_t byte) {
  if (ended_) return;
  line_bytes_ = byte == '\r' || byte == '\n' ? 0 : line_bytes_ + 1;
  bool after_cr = after_cr_;
  after_cr_ = false;
  if (utf8_.pending() || byte >= 0x80) {
    Utf8Decoder::Result result = utf8_.Feed(byte);
    if (result == Utf8Decoder::Result::kCharacter) {
      if (auto cp437 = UnicodeToCp437(utf8_.code_point())) Push(*cp437);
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
      Push(kEnterKey);
      after_cr_ = true;
      return;
    case '\n':
      if (!after_cr) Push(kEnterKey);
      return;
    case kEscKey:
      Push(kEscKey);
      return;
    case kBackspaceKey:
    case 127:  // DEL, what most terminals send for Backspace
      Push(kBackspaceKey);
      return;
    default:
      if (byte >= 0x20) Push(byte);  // other control characters are dropped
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

bool IsDirectory(int fd) {
  struct stat status {};
  return ::fstat(fd, &status) == 0 && (status.st_mode & S_IFMT) == S_IFDIR;
}

PipeKeys::~PipeKeys() {
  // A file gets back what was read and never decoded; a pipe cannot. The LF
  // of a CR LF whose CR ended the last answer is that answer's, not the
  // next reader's.
  if (decoder_.after_cr()) {
    if (next_ < block_.size()) {
      if (block_[next_] == '\n') ++next_;
    } else if (struct stat status{};
               ::fstat(fd_, &status) == 0 && (status.st_mode & S_IFMT) == S_IFREG) {
      // Only a regular file is looked into: a pipe's next byte may never come.
      std::uint8_t next = 0;
      if (os::ReadSome(fd_, &next, 1) == 1 && next != '\n') os::Seek(fd_, -1, SEEK_CUR);
    }
  }
  const std::size_t unread = block_.size() - next_;
  if (unread > 0) os::Seek(fd_, -static_cast<long long>(unread), SEEK_CUR);
}

bool PipeKeys::Decode() {
  while (next_ < block_.size() && !decoder_.HasKey()) {
    decoder_.Feed(block_[next_++]);
    if (decoder_.line_bytes() > kLongestLine) throw OverlongInput();
  }
  return decoder_.HasKey();
}

void PipeKeys::LookAhead() {
  struct stat status {};
  if (::fstat(fd_, &status) != 0) return;
  if ((status.st_mode & S_IFMT) == S_IFREG) {
    const long long start = os::Seek(fd_, 0, SEEK_CUR);
    if (start < 0) return;
    std::vector<std::uint8_t> block(kBlockBytes);
    std::size_t line = decoder_.line_bytes();
    bool overlong = false;
    for (;;) {
      const long n = os::ReadSome(fd_, block.data(), block.size());
      if (n <= 0) break;  // the end, or an error the keys will meet
      for (auto byte = block.begin(); byte != block.begin() + n && !overlong; ++byte) {
        line = *byte == '\r' || *byte == '\n' ? 0 : line + 1;
        overlong = line > kLongestLine;
      }
      if (overlong) break;
    }
    os::Seek(fd_, start, SEEK_SET);
    if (overlong) throw OverlongInput();
    return;
  }
  LookAheadInStream();
}

bool PipeKeys::Poll() {
  Fill(polls_wait_);
  return decoder_.HasKey();
}

std::uint8_t PipeKeys::Take() {
  // Waiting here means that TakeKey meets an empty queue only after the input has ended.
  Fill(true);
  return decoder_.TakeKey();
}

}  // namespace platform
