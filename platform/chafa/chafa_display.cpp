#include "platform/chafa/chafa_display.h"

#include <chafa.h>
#include <poll.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <csignal>
#include <string_view>

#include "platform/host/signals.h"
#include "platform/terminal/sequences.h"
#include "platform/vga_pc/vga_raster.h"

namespace platform {
namespace {

constexpr int kSourceStride = kVgaWidth * 3;

// A frame is shown whole, in synchronized output.
constexpr std::string_view kBeginFrame = sequences::kBeginSynchronizedUpdate;
constexpr auto kEndFrameBytes =
    sequences::Join(sequences::kResetAttributes, sequences::kEndSynchronizedUpdate);
constexpr std::string_view kEndFrame = sequences::View(kEndFrameBytes);
constexpr auto kClearBytes = sequences::Join(sequences::kResetAttributes, sequences::kClearScreen);
constexpr std::string_view kClear = sequences::View(kClearBytes);
// Kitty keeps every image it is sent: the last frame's goes first.
constexpr auto kDeleteKittyImagesBytes =
    sequences::Join("\x1b_Ga=d,q=2", sequences::kStringTerminator);
constexpr std::string_view kDeleteKittyImages = sequences::View(kDeleteKittyImagesBytes);
// Graphics are one long string: written in pieces of this size. (A signal
// between two of them is ended by the session's string terminator.)
constexpr std::size_t kGraphicsPiece = 16 * 1024;

void AppendCursorTo(std::string& out, int row, int column) {
  out += sequences::kCsi;
  out += std::to_string(row + 1);
  out += ';';
  out += std::to_string(column + 1);
  out += 'H';
}

ChafaPixelMode PixelModeFor(PictureKind kind) {
  switch (kind) {
    case PictureKind::kSixels:
      return CHAFA_PIXEL_MODE_SIXELS;
    case PictureKind::kKitty:
      return CHAFA_PIXEL_MODE_KITTY;
    case PictureKind::kSymbols:
      break;
  }
  return CHAFA_PIXEL_MODE_SYMBOLS;
}

}  // namespace

struct ChafaDisplay::Chafa {
  ChafaTermInfo* info = nullptr;
  ChafaSymbolMap* symbols = nullptr;
  ChafaCanvas* canvas = nullptr;

  ~Chafa() {
    if (canvas != nullptr) chafa_canvas_unref(canvas);
    if (symbols != nullptr) chafa_symbol_map_unref(symbols);
    if (info != nullptr) chafa_term_info_unref(info);
  }
};

ChafaDisplay::ChafaDisplay(TerminalSession& session, Clock& clock, ChafaDisplayOptions options)
    : session_(session),
      clock_(clock),
      options_(options),
      pacer_(options.frame_interval),
      chafa_(new Chafa),
      rgb_(static_cast<std::size_t>(kSourceStride) * kVgaHeight) {
  // The sequences to print with: the terminal's own as chafa knows them; for
  // kitty graphics kitty's, whatever TERM says.
  gchar** environment = g_get_environ();
  if (options_.format.kind == PictureKind::kKitty)
    environment = g_environ_setenv(environment, "TERM", "xterm-kitty", TRUE);
  chafa_->info = chafa_term_db_detect(chafa_term_db_get_default(), environment);
  g_strfreev(environment);
  chafa_->symbols = chafa_symbol_map_new();
  chafa_symbol_map_add_by_tags(
      chafa_->symbols,
      static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_BLOCK | CHAFA_SYMBOL_TAG_SPACE));

  // The converting thread, and chafa's own threads that it starts, never
  // take a signal: the ending ones reach the program's thread, the only one
  // that writes to the terminal, between two pieces of a frame.
  converter_ = ThreadWithoutSignals([this] { ConvertLoop(); });
}

ChafaDisplay::~ChafaDisplay() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  converter_.join();
  delete chafa_;
}

void ChafaDisplay::ModeSet(std::uint8_t mode) {
  if (mode != kMode13h) Finish();
}

void ChafaDisplay::Present(std::span<const std::uint8_t, kFrameBytes> frame,
                           std::span<const std::uint8_t, kDacBytes> dac) {
  // After a resize or a resume the frame on its way is dropped: it was cut
  // for another size, or for a screen that has changed since.
  if (session_.TakeRedrawRequest()) configured_ = false;
  CollectFrame(false);
  if (!configured_) written_ = pending_.size();
  WriteWaiting(false);
  if (!pacer_.Take(clock_.Now(), busy())) return;
  if (!configured_) Configure();
  StartFrame(frame, dac);
}

void ChafaDisplay::TakeKeyEvents(std::deque<KeyEvent>& out) {
  if (key_seen_ || !session_.has_input()) return;
  // The key is only seen waiting, never read: it stays in the terminal's
  // input for the shell, as the PC left it in the BIOS buffer for whatever
  // ran next. Which key it was does not matter to the intro.
  pollfd waiting{session_.input_fd(), POLLIN, 0};
  if (::poll(&waiting, 1, 0) != 1) return;
  // The terminal gone (its window closed while SIGHUP is ignored) is no
  // key: the run ends as a hang-up ends it.
  if ((waiting.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) session_.HangUp();
  if ((waiting.revents & POLLIN) != 0) {
    out.push_back(kWaitingKey);
    key_seen_ = true;
  }
}

void ChafaDisplay::Finish() {
  CollectFrame(true);
  WriteWaiting(true);
}

void ChafaDisplay::Configure() {
  // Onto the alternate screen (which the session leaves for the shell and
  // takes again around a suspend); a frame cut short is ended first.
  if (!entered_) session_.UseAlternateScreen();
  entered_ = true;
  session_.Write(std::string(kEndFrame) + std::string(kClear));

  const TerminalSize size = session_.OutputSize();
  winsize pixels{};
  int cell_width = 0;
  int cell_height = 0;
  if (ioctl(session_.output_fd(), TIOCGWINSZ, &pixels) == 0 && pixels.ws_col > 0 &&
      pixels.ws_row > 0) {
    cell_width = pixels.ws_xpixel / pixels.ws_col;
    cell_height = pixels.ws_ypixel / pixels.ws_row;
  }
  const bool symbols = options_.format.kind == PictureKind::kSymbols;

  ChafaCanvasConfig* config = chafa_canvas_config_new();
  std::lock_guard lock(mutex_);  // the converting thread is idle: nothing is being drawn
  // Graphics leave the cursor below the picture: a picture on the bottom row
  // would scroll the screen.
  box_ = FitPicture(size, cell_width, cell_height, !symbols);
  chafa_canvas_config_set_geometry(config, box_.columns, box_.rows);
  if (!symbols && cell_width > 0 && cell_height > 0)
    chafa_canvas_config_set_cell_geometry(config, cell_width, cell_height);
  chafa_canvas_config_set_pixel_mode(config, PixelModeFor(options_.format.kind));
  chafa_canvas_config_set_canvas_mode(config, options_.format.colours == PictureColours::kDirect
                                                  ? CHAFA_CANVAS_MODE_TRUECOLOR
                                                  : CHAFA_CANVAS_MODE_INDEXED_256);
  chafa_canvas_config_set_symbol_map(config, chafa_->symbols);
  chafa_canvas_config_set_dither_mode(config, CHAFA_DITHER_MODE_NONE);
  chafa_canvas_config_set_work_factor(config, 0.2f);
  chafa_canvas_config_set_optimizations(config, CHAFA_OPTIMIZATION_REUSE_ATTRIBUTES);
  if (chafa_->canvas != nullptr) chafa_canvas_unref(chafa_->canvas);
  chafa_->canvas = chafa_canvas_new(config);
  chafa_canvas_config_unref(config);
  configured_ = true;
}

void ChafaDisplay::StartFrame(std::span<const std::uint8_t, kFrameBytes> frame,
                              std::span<const std::uint8_t, kDacBytes> dac) {
  {
    std::lock_guard lock(mutex_);
    std::copy(frame.begin(), frame.end(), frame_.begin());
    std::copy(dac.begin(), dac.end(), dac_.begin());
    job_ = true;
  }
  converting_ = true;
  wake_.notify_all();
}

void ChafaDisplay::CollectFrame(bool wait) {
  if (!converting_) return;
  std::unique_lock lock(mutex_);
  if (wait) wake_.wait(lock, [this] { return done_; });
  if (!done_) return;
  done_ = false;
  converting_ = false;
  pending_.swap(converted_);
  cuts_.swap(converted_cuts_);
  written_ = 0;
  next_cut_ = 0;
}

void ChafaDisplay::ConvertLoop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return job_ || stop_; });
    if (stop_) return;
    job_ = false;
    // Meanwhile the program's thread leaves the frame, the DAC, the picture's
    // place and the output alone: it gives no new frame before collecting
    // this one.
    lock.unlock();
    Convert();
    lock.lock();
    done_ = true;
    wake_.notify_all();
  }
}

void ChafaDisplay::Convert() {
  RasterizeVgaRgb(frame_, dac_, std::span<std::uint8_t, kVgaRgbBytes>(rgb_.data(), kVgaRgbBytes));
  chafa_canvas_draw_all_pixels(chafa_->canvas, CHAFA_PIXEL_RGB8, rgb_.data(), kVgaWidth, kVgaHeight,
                               kSourceStride);
  GString* printed = chafa_canvas_print(chafa_->canvas, chafa_->info);
  const std::string_view text(printed->str, printed->len);

  converted_.clear();
  converted_cuts_.clear();
  converted_ += kBeginFrame;
  if (options_.format.kind == PictureKind::kSymbols) {
    // One piece a row, each placed by a cursor move: rows end between escape
    // sequences, so the terminal can be left between any two of them.
    std::size_t start = 0;
    for (int row = 0; row < box_.rows && start <= text.size(); ++row) {
      std::size_t end = text.find('\n', start);
      if (end == std::string_view::npos) end = text.size();
      AppendCursorTo(converted_, box_.row + row, box_.column);
      converted_ += text.substr(start, end - start);
      converted_cuts_.push_back(converted_.size());
      start = end + 1;
    }
  } else {
    if (options_.format.kind == PictureKind::kKitty) converted_ += kDeleteKittyImages;
    AppendCursorTo(converted_, box_.row, box_.column);
    for (std::size_t start = 0; start < text.size(); start += kGraphicsPiece) {
      converted_ += text.substr(start, kGraphicsPiece);
      converted_cuts_.push_back(converted_.size());
    }
  }
  converted_ += kEndFrame;
  g_string_free(printed, TRUE);
}

void ChafaDisplay::WriteWaiting(bool wait) {
  while (written_ < pending_.size()) {
    if (!wait) {
      pollfd pfd{session_.output_fd(), POLLOUT, 0};
      if (::poll(&pfd, 1, 0) != 1 || (pfd.revents & POLLOUT) == 0) return;
    }
    const std::size_t end = next_cut_ < cuts_.size() ? cuts_[next_cut_] : pending_.size();
    session_.Write(std::string_view(pending_).substr(written_, end - written_));
    bytes_written_ += end - written_;
    written_ = end;
    ++next_cut_;
  }
}

}  // namespace platform
