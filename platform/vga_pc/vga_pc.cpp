#include "platform/vga_pc/vga_pc.h"

#include "platform/font/rom_font.h"

namespace platform {

VgaPc::VgaPc(Clock& clock, VgaDisplay& display, VgaPcOptions options)
    : clock_(clock), display_(&display), heap_(options.failing_allocation), retrace_(clock.Now()) {
  vectors_[kKeyboardInterrupt] = InterruptVector{&BiosKeyboardHandler, nullptr};
}

void VgaPc::SetVideoMode(std::uint8_t mode) {
  video_mode_ = mode;
  restart_timing_ = true;
  if (mode == kMode13h) frame_.fill(0);
  display_->ModeSet(mode);
}

void VgaPc::Out(std::uint16_t port, std::uint8_t value) {
  switch (port) {
    case kDacReadIndexPort:
      dac_.SetReadIndex(value);
      break;
    case kDacWriteIndexPort:
      dac_.SetWriteIndex(value);
      break;
    case kDacDataPort:
      dac_.WriteData(value);
      break;
    default:
      break;  // the interrupt controller's end of interrupt, and ports nobody decodes
  }
}

void VgaPc::OutBurst(std::uint16_t port, std::span<const std::uint8_t> bytes) {
  for (std::uint8_t b : bytes) Out(port, b);
}

std::uint8_t VgaPc::In(std::uint16_t port) {
  switch (port) {
    case kInputStatusPort:
      return ReadInputStatus();
    case kDacReadIndexPort:
      return dac_.state();
    case kDacWriteIndexPort:
      return dac_.write_index();
    case kDacDataPort:
      return dac_.ReadData();
    case kKeyboardDataPort:
      return keyboard_event_.scan_code;
    default:
      return 0xFF;
  }
}

void VgaPc::InBurst(std::uint16_t port, std::span<std::uint8_t> bytes) {
  for (std::uint8_t& b : bytes) b = In(port);
}

void VgaPc::CallInterrupt(InterruptVector vector) {
  if (vector.handler != nullptr) vector.handler(*this, vector.context);
}

FontTable VgaPc::RomFont() const { return RomFont8x8(); }

FontTable VgaPc::UpperFont() const { return UpperFont8x8(); }

std::uint8_t VgaPc::ReadInputStatus() {
  const Micros now = clock_.Now();
  if (restart_timing_) {
    // The frame after a mode set lasts until the program first looks: its
    // retrace begins then, so the first picture is shown without waiting.
    retrace_ = RetraceTimer(now - RetraceTimer(0).EdgeTime(0));
    restart_timing_ = false;
  }
  const std::int64_t edges = retrace_.EdgesUpTo(now);
  bool bit = edges % 2 == 1;
  if (status_read_ && bit == last_status_bit_) {
    // The program is polling for a change: sleep until it is due. What the
    // read gives is the value after that edge, even when the sleep overran.
    const Micros due = retrace_.EdgeTime(edges);
    for (Micros t = now; t < due; t = clock_.Now()) clock_.SleepUntil(due);
    bit = !bit;
  }
  status_read_ = true;
  // A retrace start counts when the program sees it: the bit read as 1 after
  // a read that gave 0. Retraces that passed while the program was busy are
  // not shown, as a monitor shows the same memory again, so each wait loop
  // presents exactly one frame.
  const bool rising = bit && !last_status_bit_;
  last_status_bit_ = bit;
  if (rising) PresentRetrace();
  return bit ? kRetraceBit : 0;
}

void VgaPc::PresentRetrace() {
  ++retraces_presented_;
  display_->Present(frame_, dac_.Entries());
  display_->TakeKeyEvents(host_keys_);
  // The rest of a burst waits for the next retraces, as it would in the
  // keyboard's own buffer.
  for (std::size_t n = 0; n < kKeyboardBytesPerRetrace && !host_keys_.empty(); ++n) {
    keyboard_event_ = host_keys_.front();
    host_keys_.pop_front();
    ++keyboard_interrupts_;
    CallInterrupt(vectors_[kKeyboardInterrupt]);
  }
}

}  // namespace platform
