#include "platform/terminal/key_decoder.h"

#include "platform/charset/cp437.h"
#include "platform/pc/bios_codes.h"

namespace platform {
namespace {

constexpr std::size_t kMaxParams = 16;

// Final byte of a cursor-key sequence (CSI or SS3) -> scan code, 0 if none.
std::uint8_t CursorKey(std::uint8_t final_byte) {
  switch (final_byte) {
    case 'A':
      return ExtendedCode(ScanCode::kUp);
    case 'B':
      return ExtendedCode(ScanCode::kDown);
    case 'C':
      return ExtendedCode(ScanCode::kRight);
    case 'D':
      return ExtendedCode(ScanCode::kLeft);
    case 'H':
      return ExtendedCode(ScanCode::kHome);
    case 'F':
      return ExtendedCode(ScanCode::kEnd);
    case 'P':
      return FunctionKeyCode(1);
    case 'Q':
      return FunctionKeyCode(2);
    case 'R':
      return FunctionKeyCode(3);
    case 'S':
      return FunctionKeyCode(4);
    default:
      return 0;
  }
}

// The number of a "CSI n ~" key -> scan code, 0 if none.
std::uint8_t TildeKey(int number) {
  switch (number) {
    case 1:
    case 7:
      return ExtendedCode(ScanCode::kHome);
    case 2:
      return ExtendedCode(ScanCode::kInsert);
    case 3:
      return ExtendedCode(ScanCode::kDelete);
    case 4:
    case 8:
      return ExtendedCode(ScanCode::kEnd);
    case 5:
      return ExtendedCode(ScanCode::kPageUp);
    case 6:
      return ExtendedCode(ScanCode::kPageDown);
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return FunctionKeyCode(number - 10);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return FunctionKeyCode(number - 11);
    case 23:
      return FunctionKeyCode(11);
    case 24:
      return FunctionKeyCode(12);
    default:
      return 0;
  }
}

bool IsParam(std::uint8_t b) { return b >= 0x30 && b <= 0x3F; }
bool IsIntermediate(std::uint8_t b) { return b >= 0x20 && b <= 0x2F; }
bool IsFinal(std::uint8_t b) { return b >= 0x40 && b <= 0x7E; }

}  // namespace

std::uint8_t KeyDecoder::TakeKey() {
  std::uint8_t key = keys_.front();
  keys_.pop_front();
  return key;
}

std::optional<Micros> KeyDecoder::Deadline() const {
  if (state_ == State::kGround) return std::nullopt;
  return deadline_;
}

void KeyDecoder::StartSequence(State state, Micros now) {
  state_ = state;
  deadline_ = now + kEscapeTimeout;
  params_.clear();
  params_overflow_ = false;
  has_intermediate_ = false;
}

void KeyDecoder::Tick(Micros now) {
  if (state_ == State::kGround || now < deadline_) return;
  if (state_ == State::kEscape) Emit(kEscKey);
  state_ = State::kGround;  // any other sequence was cut short: dropped whole
}

void KeyDecoder::Feed(std::uint8_t byte, Micros now) {
  switch (state_) {
    case State::kGround:
      if (byte == kEscKey && !utf8_.pending()) {
        StartSequence(State::kEscape, now);
      } else {
        Ground(byte);
        // An Esc that cut a character short starts a sequence of its own.
        if (byte == kEscKey) StartSequence(State::kEscape, now);
      }
      return;
    case State::kEscape:
      Escape(byte, now);
      return;
    case State::kCsi:
    case State::kSs3:
      if (IsParam(byte)) {
        if (params_.size() < kMaxParams)
          params_.push_back(static_cast<char>(byte));
        else
          params_overflow_ = true;
        deadline_ = now + kEscapeTimeout;
      } else if (IsIntermediate(byte) && state_ == State::kCsi) {
        // rxvt ends its shifted editing keys with '$' (CSI 2 $): take it as
        // the final byte; any other intermediate makes the sequence unknown.
        if (byte == '$' && !has_intermediate_ && !params_.empty()) {
          state_ = State::kGround;
          DispatchCsi(byte);
          return;
        }
        has_intermediate_ = true;
        deadline_ = now + kEscapeTimeout;
      } else if (IsFinal(byte)) {
        bool csi = state_ == State::kCsi;
        state_ = State::kGround;
        if (csi && byte == '[' && params_.empty() && !has_intermediate_) {
          StartSequence(State::kLinuxFunction, now);  // the Linux console's F1-F5: ESC [ [ A..E
        } else if (csi) {
          DispatchCsi(byte);
        } else {
          DispatchSs3(byte);
        }
      } else {
        // A byte that cannot belong to the sequence ends it (dropped) and
        // counts on its own.
        state_ = State::kGround;
        Feed(byte, now);
      }
      return;
    case State::kLinuxFunction:
      state_ = State::kGround;
      if (byte >= 'A' && byte <= 'E') {
        EmitExtended(FunctionKeyCode(byte - 'A' + 1));
      } else if (!IsFinal(byte) && !IsParam(byte) && !IsIntermediate(byte)) {
        Feed(byte, now);
      }
      return;
  }
}

void KeyDecoder::Escape(std::uint8_t byte, Micros now) {
  if (byte == '[') {
    StartSequence(State::kCsi, now);
  } else if (byte == 'O') {
    StartSequence(State::kSs3, now);
  } else if (byte == kEscKey) {
    // Esc, then the start of something else.
    Emit(kEscKey);
    StartSequence(State::kEscape, now);
  } else {
    // Esc, then a key typed fast: the form has no use for Alt, so both
    // count, in the order typed.
    state_ = State::kGround;
    Emit(kEscKey);
    Feed(byte, now);
  }
}

void KeyDecoder::Ground(std::uint8_t byte) {
  if (utf8_.pending() || byte >= 0x80) {
    switch (utf8_.Feed(byte)) {
      case Utf8Decoder::Result::kNone:
        return;
      case Utf8Decoder::Result::kCharacter:
        if (auto cp437 = UnicodeToCp437(utf8_.code_point())) Emit(*cp437);
        return;
      case Utf8Decoder::Result::kInvalid:
        // The byte that broke the sequence starts afresh (an Esc is started
        // by Feed).
        if (utf8_.retry() && byte != kEscKey) Ground(byte);
        return;
    }
  }
  switch (byte) {
    case '\r':
    case '\n':
      Emit(13);
      return;
    case 0x7F:
    case 0x08:
      Emit(8);
      return;
    case 0x00:
      // Ctrl+@ (Ctrl+Space), which the BIOS gives as the 2 key's code; a bare
      // 0 would start an extended key.
      EmitExtended(ExtendedCode(ScanCode::k2));
      return;
    default:
      Emit(byte);  // printable ASCII, Tab, and the other control keys as their codes
      return;
  }
}

void KeyDecoder::DispatchCsi(std::uint8_t final_byte) {
  if (has_intermediate_ || params_overflow_) return;
  // Keys carry only digits, with ';' before a modifier; anything else (a
  // private marker such as '<' or '?') is not a key.
  int first = -1;
  bool in_first = true;
  for (char c : params_) {
    if (c == ';' || c == ':') {
      in_first = false;
    } else if (c >= '0' && c <= '9') {
      // No key number has more than two digits; a longer one stays too big
      // to be a key without overflowing.
      if (in_first && first < 1000) first = (first < 0 ? 0 : first * 10) + (c - '0');
    } else {
      return;
    }
  }
  std::uint8_t scan = 0;
  switch (final_byte) {
    case '~':
    case '$':
    case '^':
    case '@':
      scan = TildeKey(first);
      break;
    case 'Z':  // Shift+Tab: the Tab key's code
      scan = ExtendedCode(ScanCode::kTab);
      break;
    default:
      scan = CursorKey(final_byte);
      break;
  }
  if (scan != 0) EmitExtended(scan);
}

void KeyDecoder::DispatchSs3(std::uint8_t final_byte) {
  if (std::uint8_t scan = CursorKey(final_byte)) {
    EmitExtended(scan);
  } else if (final_byte == 'M') {
    Emit(13);  // keypad Enter in application mode
  } else if (final_byte >= 'j' && final_byte <= 'y') {
    Emit(static_cast<std::uint8_t>(final_byte - 0x40));  // keypad * + , - . / 0-9
  }
}

}  // namespace platform
