#pragma once
// The monitor's look: a VGA screen drawn as a VGA monitor showed it, for
// every surface that draws pixels (the windows, the scaled screenshots, the
// videos, the page). The picture is a pure function of the screen's pixels,
// their colours and the output size, so every surface gives the same pixels
// at the same size.
//
// A VGA monitor drew both modes as 400 scanlines: text mode's 400 rows as
// they are, and mode 13h's 200 rows each twice (double scanning). Each
// scanline is a beam of light, brightest along its middle, with a thin dark
// gap to the next; a brighter beam is wider (the spot grows with the current)
// and fills the gap. The light passes a mask of red, green and blue stripes
// (an aperture grille), drawn here at the output's own pixel pitch, and
// blooms a little into its neighbours. Everything is worked out in linear
// light and kept as bright as the sharp picture: a flat field has the mean
// light of the same field drawn sharp, within a few percent.
//
// Where the picture has fewer than two device pixels a scanline (a picture
// under 800 pixels tall), a beam and its gap cannot both be drawn: a softer
// preset then blends the scanlines without gaps and with a fainter mask,
// keeping every pixel of a 9x16 text cell readable (at 720x540 and up).
//
// Per frame, one table over the 256 colours and the phases of an output row
// within its scanline gives each colour's light at each phase; an output row
// is then three lookups per screen column and, per output pixel, a blend of
// two columns and one lookup per channel that applies the mask and encodes
// the light. Rows are independent: they are split over the threads asked for
// without changing a pixel.

#include <array>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "platform/host/look.h"

namespace platform {

// Scanlines of both modes.
inline constexpr int kCrtScanlines = 400;
// The least picture height with two device pixels a scanline: from here on
// the beam and its gaps are drawn; below it, the softer preset.
inline constexpr int kCrtFullLookHeight = 2 * kCrtScanlines;

// The screen to draw: `width` x `rows` colour indices, top row first, and the
// colour of each index (eight-bit sRGB red, green, blue). `rows` is 400 (text
// mode) or 200 (mode 13h: each row is two scanlines).
struct CrtScreen {
  const std::uint8_t* pixels = nullptr;
  int width = 0;
  int rows = 0;
  std::span<const std::array<std::uint8_t, 3>> colours;
};

// Where the channels go in a 32-bit output pixel, and the bits set in every
// pixel (alpha).
struct CrtPixelFormat {
  int red_shift = 16;
  int green_shift = 8;
  int blue_shift = 0;
  std::uint32_t fixed = 0xFF000000u;
};
// ARGB8888 words (SDL's window surfaces): 0xFFRRGGBB.
inline constexpr CrtPixelFormat kCrtArgb{};
// Bytes red, green, blue, alpha in memory on a little-endian machine (a
// canvas's ImageData, and a PNG row once alpha is dropped).
inline constexpr CrtPixelFormat kCrtRgbaBytes{0, 8, 16, 0xFF000000u};

class CrtLook {
 public:
  // `threads`: how many threads draw a picture, this one included.
  explicit CrtLook(int threads = 1);
  ~CrtLook();
  CrtLook(const CrtLook&) = delete;
  CrtLook& operator=(const CrtLook&) = delete;

  // The picture's size (the rectangle the screen fills, without bars).
  void Resize(int width, int height);
  int width() const { return width_; }
  int height() const { return height_; }
  // Whether this size shows the full look (beam and gaps) or the softer one.
  bool full_look() const { return height_ >= kCrtFullLookHeight; }

  // Draws the whole picture into `out`, `pitch` pixels a row.
  void Draw(const CrtScreen& screen, std::uint32_t* out, int pitch,
            const CrtPixelFormat& format = kCrtArgb);

  // The tables Draw works from at this size, for a screen `source_width`
  // wide, for drawing the same pictures elsewhere (the page's GPU) with the
  // same integer arithmetic. They change only with the size: a frame is then
  // its screen and its colours. An output row y lies in scanline t / 32 at
  // phase t % 32, t = y * 400 * 32 / height; each channel of a colour gives
  // it the light of its level in `beam` from each of the three scanlines
  // around it (none outside the 400); each screen column's light is bloomed
  // as (27 own + the five nearest) / 32; output column x blends screen
  // columns source - 2 and source - 1 (black outside the screen) as
  // (a (16 - weight) + b weight) / 16; and encodes each channel's light v by
  // its entry in `encode`, on where x % 3 is the channel's own stripe, else
  // off.
  struct Tables {
    // Per scanline offset (-1, 0, 1) of each phase (96 rows), per eight-bit
    // level: a channel's light.
    std::span<const std::uint16_t> beam;
    // Per output column: source and weight.
    std::span<const std::int32_t> columns;
    // Per light 0..brightest, in rows of 256: the on and the off level.
    std::span<const std::uint8_t> encode;
  };
  Tables SizeTables(int source_width);

 private:
  struct Preset;
  // Lanes of one colour's light in a 64-bit word: red, green, blue, 21 bits
  // each, 1.0 = kUnit.
  using Light = std::uint64_t;
  struct Column {
    std::int32_t source;  // the left one of the two screen columns blended
    std::int32_t weight;  // of the right one, 0..16
  };

  void BuildSizeTables(const Preset& preset);
  // Which two screen columns each output column blends, for a screen
  // `source_width` wide.
  void BuildColumns(int source_width);
  void BuildColourTable(const CrtScreen& screen);
  void DrawRows(const CrtScreen& screen, std::uint32_t* out, int pitch,
                const CrtPixelFormat& format, int first, int last, std::vector<Light>& row);
  // DrawRows with the channels' shifts of `Shifts` (red, green, blue).
  template <typename Shifts>
  void DrawRowsWith(const CrtScreen& screen, std::uint32_t* out, int pitch, std::uint32_t fixed,
                    Shifts shifts, int first, int last, std::vector<Light>& row);
  void Work(int index);

  int width_ = 0;
  int height_ = 0;
  int source_width_ = 0;  // the screen width the column table is for
  // Per output row: the scanline it lies in and its phase there.
  std::vector<std::int32_t> row_line_;
  std::vector<std::uint8_t> row_phase_;
  // Per phase, per scanline offset (-1, 0, 1) and eight-bit level: the light
  // a channel of that level gives an output row at that phase.
  std::vector<std::uint16_t> beam_;
  // The same per colour of the frame, all three channels: built per frame.
  std::vector<Light> colour_light_;
  std::vector<Column> columns_;
  double sharpness_ = 1;
  // Output level of a channel's light where the mask's stripe of that
  // channel is (on) and where another's is (off).
  std::vector<std::uint8_t> encode_on_;
  std::vector<std::uint8_t> encode_off_;
  // SizeTables's on and off levels side by side, built with the size's.
  std::vector<std::uint8_t> encode_pairs_;

  // The helper threads, and one picture's work handed to them.
  std::vector<std::thread> workers_;
  std::vector<std::vector<Light>> rows_;  // a scratch row for each thread
  std::mutex mutex_;
  std::condition_variable start_;
  std::condition_variable done_;
  std::uint64_t generation_ = 0;
  int pending_ = 0;
  bool stopping_ = false;
  const CrtScreen* job_screen_ = nullptr;
  std::uint32_t* job_out_ = nullptr;
  int job_pitch_ = 0;
  CrtPixelFormat job_format_{};
};

// The picture of `screen` at the look's size as red, green, blue bytes, top
// row first (a PNG's rows, a video's frames).
std::vector<std::uint8_t> DrawCrtRgb(CrtLook& look, const CrtScreen& screen);

// The sRGB level (0..255) of linear light 0..1, and back: the monitor's
// response and the picture's encoding, kept one pair so that a flat field
// drawn softly comes back as it went in.
double LinearLight(std::uint8_t level);
std::uint8_t EncodedLevel(double light);

}  // namespace platform
