/*
 * Encodes pictures through giflib, whose bytes gather in out_ and go to a pending file in blocks.
 * Open writes the header and loop extension; Picture holds each new frame back, since its delay is
 * known only once a different one arrives, and WriteHeld then encodes it. The first failure stays
 * in error_, after which pictures are ignored and Finish reports it. Only a successful Finish puts
 * the file under its target's name; destroying the recorder merely closes the encoder.
 */
#include "platform/capture/gif_recorder.h"

#include <gif_lib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <string_view>

#include "platform/host/command_line.h"
#include "platform/png/indexed_png.h"
#include "platform/vga_pc/vga_screenshot.h"

namespace platform {
namespace {

constexpr int kMaxDelay = 0xFFFF;  // centiseconds a frame's delay field holds

std::string GifError(int code) {
  const char* text = GifErrorString(code);
  return text != nullptr ? text : "GIF error " + std::to_string(code);
}

// Same colour at every pixel, whatever the indices.
bool LooksTheSame(const std::vector<std::uint8_t>& pixels_a,
                  const std::array<std::uint8_t, kDacBytes>& palette_a,
                  std::span<const std::uint8_t> pixels_b,
                  std::span<const std::uint8_t, kDacBytes> palette_b) {
  // Compares over the length of pixels_b, so both pictures must be equally long; Picture checks
  // that before it asks.
  const bool same_pixels = std::equal(pixels_b.begin(), pixels_b.end(), pixels_a.begin());
  if (same_pixels && std::equal(palette_a.begin(), palette_a.end(), palette_b.begin())) return true;
  // Colours decide, not indices: a DAC change to an entry no pixel uses makes no new frame, nor
  // does a swap between two indices of the same colour.
  for (std::size_t i = 0; i < pixels_a.size(); ++i) {
    const std::size_t a = std::size_t{pixels_a[i]} * 3;
    const std::size_t b = std::size_t{pixels_b[i]} * 3;
    if (palette_a[a] != palette_b[b] || palette_a[a + 1] != palette_b[b + 1] ||
        palette_a[a + 2] != palette_b[b + 2])
      return false;
  }
  return true;
}

}  // namespace

int GifAspectByte(int wide, int tall) {
  if (wide == tall) return 0;  // square: no ratio given
  // Adding tall / 2 rounds to the nearest: 5:6 gives (320 + 3) / 6 = 53, less 15 is 38. The clamp
  // stops at 1 because 0 would mean that no ratio is given.
  const int byte = (64 * wide + tall / 2) / tall - 15;
  return std::clamp(byte, 1, 255);
}

std::int64_t RetraceCentiseconds(const RetraceTimer& timer, std::int64_t retrace) {
  // Edges come two to a retrace, the even one being its start. Rounding the time since the origin,
  // not each delay, keeps errors from adding up: retraces 6 and 8, at about 85609 and 114145
  // microseconds, give 9 and 11, a delay of 2.
  const Micros since_origin = timer.EdgeTime(2 * retrace) - timer.origin();
  return (since_origin + 5000) / 10000;
}

std::unique_ptr<GifRecorder> GifRecorder::Open(const std::string& path, const RetraceTimer& timer,
                                               int scale, std::string* error,
                                               const RecordingFormat& format) {
  if (scale < 0 || scale > kMaxScreenshotScale) {
    if (error != nullptr) *error = path + ": no such scale";
    return nullptr;
  }
  std::optional<PendingFile> file = PendingFile::CreateNameless(path, error);
  if (!file) return nullptr;
  // The recorder is on the heap before giflib opens, because giflib keeps its address and passes
  // it back to Output as UserData.
  std::unique_ptr<GifRecorder> recorder(new GifRecorder(std::move(*file), timer, scale, format));
  int code = 0;
  GifFileType* gif = EGifOpen(recorder.get(), &GifRecorder::Output, &code);
  if (gif == nullptr) {
    if (error != nullptr) *error = path + ": " + GifError(code);
    return nullptr;
  }
  recorder->gif_ = gif;
  // Must come before the screen descriptor, which is written together with the version; the
  // extensions used here need GIF89a.
  EGifSetGifVersion(gif, true);
  // Pictures that are not upscaled keep the PC's pixels, which a 4:3 monitor
  // showed taller than wide: the screen descriptor says how much, as
  // (byte + 15) / 64 = width / height, so that a viewer that reads it shows
  // them 4:3 (38 for mode 13h's 5:6, 32 for text mode's 20:27).
  if (scale == 0)
    gif->AspectByte = static_cast<GifByteType>(GifAspectByte(format.wide, format.tall));
  // No global colour table: every frame brings its own.
  if (EGifPutScreenDesc(gif, recorder->width(), recorder->height(), 8, 0, nullptr) == GIF_ERROR) {
    recorder->Fail(GifError(gif->Error));
  } else {
    // Loop for ever, as browsers show an animation.
    static const GifByteType kNetscape[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    static const GifByteType kLoopForever[] = {1, 0, 0};
    if (EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
        EGifPutExtensionBlock(gif, sizeof kNetscape, kNetscape) == GIF_ERROR ||
        EGifPutExtensionBlock(gif, sizeof kLoopForever, kLoopForever) == GIF_ERROR ||
        EGifPutExtensionTrailer(gif) == GIF_ERROR)
      recorder->Fail(GifError(gif->Error));
  }
  if (!recorder->error_.empty()) {
    if (error != nullptr) *error = recorder->error_;
    return nullptr;
  }
  return recorder;
}

int GifRecorder::width() const { return scale_ > 0 ? format_.width * scale_ : format_.width; }
int GifRecorder::height() const {
  // Multiplies before dividing so that nothing is lost early: 200 rows at scale 2 give 200 * 2 * 6
  // / 5 = 480. WriteHeld reads this many rows from the upscaled picture, so it must agree with
  // UpscaleIndexed.
  return scale_ > 0 ? format_.height * scale_ * format_.tall / format_.wide : format_.height;
}

GifRecorder::~GifRecorder() {
  if (gif_ != nullptr) {
    int code = 0;
    EGifCloseFile(gif_, &code);
  }
}

int GifRecorder::Output(GifFileType* gif, const GifByteType* bytes, int length) {
  auto* self = static_cast<GifRecorder*>(gif->UserData);
  self->out_.insert(self->out_.end(), bytes, bytes + length);
  // Returning fewer bytes than asked is how giflib learns of a failed write.
  if (self->out_.size() >= kOutputBuffer && !self->Flush()) return 0;
  return length;
}

bool GifRecorder::Flush() {
  if (write_failed_) return false;
  const std::string_view bytes(reinterpret_cast<const char*>(out_.data()), out_.size());
  out_.clear();
  if (WriteAll(file_.fd(), bytes)) return true;
  // The reason giflib cannot give: the system's. What was written goes at
  // once: on a full disk its space is what the run's other files need.
  write_failed_ = true;
  // errno is read before Discard, whose system calls could change it.
  Fail(std::strerror(errno));
  file_.Discard();
  return false;
}

void GifRecorder::Abandon(const std::string& why) {
  // Fail keeps an earlier reason if there is one; write_failed_ then keeps Flush off the discarded
  // file.
  Fail(why);
  write_failed_ = true;
  file_.Discard();
}

void GifRecorder::Fail(const std::string& what) {
  if (error_.empty()) error_ = file_.target() + ": " + what;
}

void GifRecorder::Picture(std::int64_t retrace, std::span<const std::uint8_t> frame,
                          std::span<const std::uint8_t, kDacBytes> palette) {
  // Counts from the last frame taken: retraces 0, 1, 2, 3 yield 0 and 2, and when 5 follows 0 the
  // next is 7 at the earliest.
  if (last_retrace_ && retrace < *last_retrace_ + kRetracesPerFrame) return;
  // Moves on even for a picture merged below, so that Finish counts the last frame's end from the
  // latest one taken.
  last_retrace_ = retrace;
  ++frames_taken_;
  if (!error_.empty() || frame.size() != held_pixels_.size()) return;
  const std::int64_t now = RetraceCentiseconds(timer_, retrace);
  if (holding_ && LooksTheSame(held_pixels_, held_palette_, frame, palette)) return;
  if (holding_) WriteHeld(now);
  std::copy(frame.begin(), frame.end(), held_pixels_.begin());
  std::copy(palette.begin(), palette.end(), held_palette_.begin());
  held_since_ = now;
  holding_ = true;
}

void GifRecorder::WriteHeld(std::int64_t until) {
  holding_ = false;
  ColorMapObject* colours = GifMakeMapObject(256, nullptr);
  if (colours == nullptr) return Fail("out of memory");
  for (int i = 0; i < 256; ++i) {
    colours->Colors[i] = {held_palette_[3 * i], held_palette_[3 * i + 1], held_palette_[3 * i + 2]};
  }
  std::uint8_t* pixels = held_pixels_.data();
  if (scale_ > 0) {
    try {
      int scaled_height = 0;
      scaled_ = UpscaleIndexed(format_.width, format_.height, held_pixels_, scale_, format_.tall,
                               format_.wide, &scaled_height);
    } catch (const std::bad_alloc&) {
      GifFreeMapObject(colours);
      return Fail("out of memory for the upscaled frame");
    }
    pixels = scaled_.data();
  }
  // A delay too long for one frame goes into copies of it.
  for (std::int64_t left = std::max<std::int64_t>(until - held_since_, 0); error_.empty();) {
    // 70000 centiseconds become 65535 and 4465; a delay of 0 still writes one image, as the end is
    // tested after it.
    const int delay = static_cast<int>(std::min<std::int64_t>(left, kMaxDelay));
    left -= delay;
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_DO_NOT;
    control.DelayTime = delay;
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    const auto length = EGifGCBToExtension(&control, extension);
    bool ok = EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) !=
                  GIF_ERROR &&
              EGifPutImageDesc(gif_, 0, 0, width(), height(), false, colours) != GIF_ERROR;
    for (int y = 0; ok && y < height(); ++y)
      ok = EGifPutLine(gif_, pixels + std::size_t(width()) * y, width()) != GIF_ERROR;
    if (!ok) {
      Fail(GifError(gif_->Error));
      break;
    }
    ++frames_written_;
    if (left == 0) break;
  }
  GifFreeMapObject(colours);
}

bool GifRecorder::Finish(std::string* error) {
  if (gif_ == nullptr) {
    if (error != nullptr) *error = file_.target() + ": already finished";
    return false;
  }
  if (holding_ && error_.empty())
    WriteHeld(RetraceCentiseconds(timer_, *last_retrace_ + kRetracesPerFrame));
  int code = 0;
  // Closing sends the GIF's trailer through Output, so the last Flush has to follow it.
  if (EGifCloseFile(gif_, &code) == GIF_ERROR) Fail(GifError(code));
  gif_ = nullptr;
  if (error_.empty()) Flush();
  if (error_.empty() && frames_written_ == 0) Fail("no frame to record");
  if (error_.empty() && file_.Commit(&error_)) return true;
  file_.Discard();
  if (error != nullptr) *error = error_;
  return false;
}

}  // namespace platform
