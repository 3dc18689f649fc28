#include "platform/crt/crt_look.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace platform {
namespace {

// Phases of an output row within its scanline.
constexpr int kPhases = 32;
// Linear light 1.0 in a lane.
constexpr int kUnit = 4095;
constexpr int kLaneBits = 21;
// The low 16 bits of each lane: what stays a lane's own after a right shift
// of up to five bits.
constexpr std::uint64_t kLaneMask =
    0xFFFFull | 0xFFFFull << kLaneBits | 0xFFFFull << (2 * kLaneBits);
// Screen columns of black beside each edge of a row: the bloom reaches two.
constexpr int kPad = 2;
// Steps of the blend between two screen columns.
constexpr int kBlendSteps = 16;

// exp(x) for any x below 60 (where a beam is concerned, far below) from additions, multiplications
// and divisions alone, which every IEEE machine rounds alike: the tables, and so the pictures, come
// out the same on every machine and in the browser.
double Exp(double x) {
  if (x < -60) return 0;
  if (x > 0) return 1 / Exp(-x);
  const double small = x / 64;
  double term = 1, sum = 1;
  for (int n = 1; n <= 14; ++n) {
    term *= small / n;
    sum += term;
  }
  for (int k = 0; k < 6; ++k) sum *= sum;
  return sum;
}

// log(x) for x > 0, the same way: x = m * 2^e with m in [1, 2), then the
// series of atanh.
constexpr double kLn2 = 0.693147180559945309417;
constexpr double Log(double x) {
  int e = 0;
  while (x >= 2) x /= 2, ++e;
  while (x < 1) x *= 2, --e;
  const double z = (x - 1) / (x + 1);
  const double z2 = z * z;
  double term = z, sum = 0;
  for (int n = 1; n < 60; n += 2) {
    sum += term / n;
    term *= z2;
  }
  return 2 * sum + e * kLn2;
}

constexpr double ConstExp(double x) {
  // e^x = 2^n e^r, |r| <= ln2 / 2.
  int n = 0;
  while (x > kLn2 / 2) x -= kLn2, ++n;
  while (x < -kLn2 / 2) x += kLn2, --n;
  double term = 1, sum = 1;
  for (int k = 1; k < 25; ++k) {
    term *= x / k;
    sum += term;
  }
  for (; n > 0; --n) sum *= 2;
  for (; n < 0; ++n) sum /= 2;
  return sum;
}

// The sRGB curve, worked out when the program is compiled.
constexpr double SrgbToLinear(double v) {
  if (v <= 0.04045) return v / 12.92;
  return ConstExp(2.4 * Log((v + 0.055) / 1.055));
}

constexpr std::array<double, 256> kLinear = [] {
  std::array<double, 256> light{};
  for (int i = 0; i < 256; ++i) light[static_cast<std::size_t>(i)] = SrgbToLinear(i / 255.0);
  return light;
}();

// The light halfway between each level and the next: a light encodes as the
// level whose half-way marks enclose it.
constexpr std::array<double, 255> kLevelBounds = [] {
  std::array<double, 255> bounds{};
  for (int i = 0; i < 255; ++i)
    bounds[static_cast<std::size_t>(i)] =
        (kLinear[static_cast<std::size_t>(i)] + kLinear[static_cast<std::size_t>(i) + 1]) / 2;
  return bounds;
}();

// A beam's light at `distance` from its middle (in scanlines): a bell of
// width `width` (the standard deviation where `shape` is 2), flatter topped
// and steeper sided as `shape` grows.
double Beam(double distance, double width, double shape) {
  const double x = std::abs(distance) / width;
  if (x == 0) return 1;
  return Exp(-0.5 * Exp(shape * Log(x)));
}

}  // namespace

double LinearLight(std::uint8_t level) { return kLinear[level]; }

std::uint8_t EncodedLevel(double light) {
  return static_cast<std::uint8_t>(
      std::upper_bound(kLevelBounds.begin(), kLevelBounds.end(), light) - kLevelBounds.begin());
}

// What decides the look at one size.
struct CrtLook::Preset {
  // The beam's width and shape (Beam) for a dark channel and for a channel
  // at full light; between, in proportion to the light.
  double width_dark;
  double width_bright;
  double shape_dark;
  double shape_bright;
  // How much a stripe of the mask dims the other two channels' light.
  double mask;
  // How steep the step from one screen column to the next is: the blend
  // takes 1 / sharpness of a column's width.
  double sharpness;
};

CrtLook::CrtLook(int threads) {
  const int count = std::max(threads, 1);
  rows_.resize(static_cast<std::size_t>(count));
  for (int i = 1; i < count; ++i) workers_.emplace_back([this, i] { Work(i); });
}

CrtLook::~CrtLook() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  start_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void CrtLook::Resize(int width, int height) {
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  source_width_ = 0;
  if (height_ == 0) return;
  const double pitch = static_cast<double>(height_) / kCrtScanlines;  // device pixels a line
  if (full_look()) {
    // The beam and its gaps: a clear gap in the dark; at full light a beam
    // as wide as its scanline and flat topped, which fills the gap without
    // reaching into the next line.
    BuildSizeTables({.width_dark = 0.28,
                     .width_bright = 0.46,
                     .shape_dark = 2,
                     .shape_bright = 4,
                     .mask = 0.25,
                     .sharpness = 2.0});
  } else {
    // Scanlines blended without gaps, no narrower than a device pixel (so a
    // row never falls between two lines), a faint mask, steep columns.
    const double sigma = std::clamp(0.6 / pitch, 0.5, 1.2);
    BuildSizeTables({.width_dark = sigma,
                     .width_bright = sigma,
                     .shape_dark = 2,
                     .shape_bright = 2,
                     .mask = 0.10,
                     .sharpness = 3.0});
  }
}

void CrtLook::BuildSizeTables(const Preset& preset) {
  // Output row y's top edge lies at scanline coordinate y * 400 / H: in
  // scanline t / kPhases, at phase t % kPhases. (At a whole number of rows a
  // scanline, one row then meets the gap and one the beam's middle.)
  row_line_.resize(static_cast<std::size_t>(height_));
  row_phase_.resize(static_cast<std::size_t>(height_));
  std::array<int, kPhases> phase_rows{};
  for (int y = 0; y < height_; ++y) {
    const std::int64_t t = static_cast<std::int64_t>(y) * kCrtScanlines * kPhases / height_;
    row_line_[static_cast<std::size_t>(y)] = static_cast<std::int32_t>(t / kPhases);
    row_phase_[static_cast<std::size_t>(y)] = static_cast<std::uint8_t>(t % kPhases);
    ++phase_rows[static_cast<std::size_t>(t % kPhases)];
  }
  // Distance of a row at phase q from the middle of its own scanline.
  const auto offset = [](int q) { return static_cast<double>(q) / kPhases - 0.5; };

  beam_.assign(static_cast<std::size_t>(kPhases) * 3 * 256, 0);
  int brightest = 0;
  for (int level = 0; level < 256; ++level) {
    const double light = kLinear[static_cast<std::size_t>(level)];
    const double width = preset.width_dark + (preset.width_bright - preset.width_dark) * light;
    const double shape = preset.shape_dark + (preset.shape_bright - preset.shape_dark) * light;
    // The mean over the picture's rows of the three lines' beams: dividing
    // by it keeps a flat field's light.
    double mean = 0;
    for (int q = 0; q < kPhases; ++q) {
      double sum = 0;
      for (int j = -1; j <= 1; ++j) sum += Beam(offset(q) - j, width, shape);
      mean += sum * phase_rows[static_cast<std::size_t>(q)];
    }
    mean /= height_;
    for (int q = 0; q < kPhases; ++q) {
      int total = 0;
      for (int j = -1; j <= 1; ++j) {
        const auto value =
            static_cast<int>(std::lround(light * Beam(offset(q) - j, width, shape) / mean * kUnit));
        beam_[static_cast<std::size_t>((q * 3 + j + 1) * 256 + level)] =
            static_cast<std::uint16_t>(value);
        total += value;
      }
      brightest = std::max(brightest, total);
    }
  }

  // The mask: stripes red, green, blue, one device pixel each. A stripe
  // keeps its channel's light and dims the others' by `mask`; all three are
  // then raised to keep the mean. Near full light that would need more than
  // full light, so the mask fades there: a channel of light L is dimmed by
  // at most 1.5 (1 - L), which keeps both within range.
  encode_on_.resize(static_cast<std::size_t>(brightest) + 1);
  encode_off_.resize(static_cast<std::size_t>(brightest) + 1);
  for (int v = 0; v <= brightest; ++v) {
    const double light = static_cast<double>(v) / kUnit;
    const double dim = std::clamp(1.5 * (1 - light), 0.0, preset.mask);
    const double gain = 1 / (1 - 2 * dim / 3);
    encode_on_[static_cast<std::size_t>(v)] = EncodedLevel(std::min(light * gain, 1.0));
    encode_off_[static_cast<std::size_t>(v)] =
        EncodedLevel(std::min(light * (1 - dim) * gain, 1.0));
  }
  const std::size_t levels = encode_on_.size();
  encode_pairs_.assign(2 * ((levels + 255) / 256 * 256), 0);
  for (std::size_t v = 0; v < levels; ++v) {
    encode_pairs_[2 * v] = encode_on_[v];
    encode_pairs_[2 * v + 1] = encode_off_[v];
  }
  sharpness_ = preset.sharpness;
}

void CrtLook::BuildColumns(int source_width) {
  source_width_ = source_width;
  columns_.resize(static_cast<std::size_t>(width_));
  for (int x = 0; x < width_; ++x) {
    // Output column x's middle in screen columns, from the middle of column
    // 0; the blend to the next column is steepened around its edge.
    const double at = (x + 0.5) * source_width / width_ - 0.5;
    const double left = std::floor(at);
    const double blend = std::clamp((at - left - 0.5) * sharpness_ + 0.5, 0.0, 1.0);
    columns_[static_cast<std::size_t>(x)] = {
        static_cast<std::int32_t>(left) + kPad,
        static_cast<std::int32_t>(std::lround(blend * kBlendSteps))};
  }
  for (auto& row : rows_) row.assign(2 * (static_cast<std::size_t>(source_width) + 2 * kPad), 0);
}

void CrtLook::BuildColourTable(const CrtScreen& screen) {
  colour_light_.resize(static_cast<std::size_t>(kPhases) * 3 * 256 + 256);
  const std::size_t colours = std::min<std::size_t>(screen.colours.size(), 256);
  for (std::size_t k = 0; k < static_cast<std::size_t>(kPhases) * 3; ++k) {
    const std::uint16_t* beam = beam_.data() + k * 256;
    Light* light = colour_light_.data() + k * 256;
    for (std::size_t c = 0; c < colours; ++c) {
      const auto& colour = screen.colours[c];
      light[c] = Light{beam[colour[0]]} | Light{beam[colour[1]]} << kLaneBits |
                 Light{beam[colour[2]]} << (2 * kLaneBits);
    }
    for (std::size_t c = colours; c < 256; ++c) light[c] = 0;
  }
  // The last 256: no light, for the lines above and below the screen.
  std::fill_n(colour_light_.end() - 256, 256, Light{0});
}

void CrtLook::Draw(const CrtScreen& screen, std::uint32_t* out, int pitch,
                   const CrtPixelFormat& format) {
  if (width_ == 0 || height_ == 0 || screen.width <= 0 || screen.rows <= 0) return;
  if (screen.width != source_width_) BuildColumns(screen.width);
  BuildColourTable(screen);
  if (workers_.empty()) {
    DrawRows(screen, out, pitch, format, 0, height_, rows_[0]);
    return;
  }
  {
    std::lock_guard lock(mutex_);
    job_screen_ = &screen;
    job_out_ = out;
    job_pitch_ = pitch;
    job_format_ = format;
    pending_ = static_cast<int>(workers_.size());
    ++generation_;
  }
  start_.notify_all();
  const int threads = static_cast<int>(rows_.size());
  DrawRows(screen, out, pitch, format, 0, height_ / threads, rows_[0]);
  std::unique_lock lock(mutex_);
  done_.wait(lock, [this] { return pending_ == 0; });
}

CrtLook::Tables CrtLook::SizeTables(int source_width) {
  if (source_width != source_width_) BuildColumns(source_width);
  static_assert(sizeof(Column) == 2 * sizeof(std::int32_t));
  return {beam_,
          {reinterpret_cast<const std::int32_t*>(columns_.data()), 2 * columns_.size()},
          encode_pairs_};
}

void CrtLook::Work(int index) {
  std::uint64_t seen = 0;
  const int threads = static_cast<int>(rows_.size());
  for (;;) {
    const CrtScreen* screen = nullptr;
    std::uint32_t* out = nullptr;
    int pitch = 0;
    CrtPixelFormat format;
    {
      std::unique_lock lock(mutex_);
      start_.wait(lock, [&] { return stopping_ || generation_ != seen; });
      if (stopping_) return;
      seen = generation_;
      screen = job_screen_;
      out = job_out_;
      pitch = job_pitch_;
      format = job_format_;
    }
    const auto band = [&](int k) {
      return static_cast<int>(static_cast<std::int64_t>(height_) * k / threads);
    };
    DrawRows(*screen, out, pitch, format, band(index), band(index + 1),
             rows_[static_cast<std::size_t>(index)]);
    bool last = false;
    {
      std::lock_guard lock(mutex_);
      last = --pending_ == 0;
    }
    if (last) done_.notify_one();
  }
}

namespace {

// Where the channels go in an output pixel: known when the drawing is
// compiled (the formats of the surfaces, whose shifts are then constants) or
// only when it runs.
template <int kRed, int kGreen, int kBlue>
struct FixedShifts {
  static constexpr int red = kRed;
  static constexpr int green = kGreen;
  static constexpr int blue = kBlue;
};
struct RuntimeShifts {
  int red;
  int green;
  int blue;
};

}  // namespace

void CrtLook::DrawRows(const CrtScreen& screen, std::uint32_t* out, int pitch,
                       const CrtPixelFormat& format, int first, int last, std::vector<Light>& row) {
  const auto is = [&](const CrtPixelFormat& known) {
    return format.red_shift == known.red_shift && format.green_shift == known.green_shift &&
           format.blue_shift == known.blue_shift;
  };
  if (is(kCrtArgb)) {
    DrawRowsWith(screen, out, pitch, format.fixed,
                 FixedShifts<kCrtArgb.red_shift, kCrtArgb.green_shift, kCrtArgb.blue_shift>{},
                 first, last, row);
  } else if (is(kCrtRgbaBytes)) {
    DrawRowsWith(
        screen, out, pitch, format.fixed,
        FixedShifts<kCrtRgbaBytes.red_shift, kCrtRgbaBytes.green_shift, kCrtRgbaBytes.blue_shift>{},
        first, last, row);
  } else {
    DrawRowsWith(screen, out, pitch, format.fixed,
                 RuntimeShifts{format.red_shift, format.green_shift, format.blue_shift}, first,
                 last, row);
  }
}

template <typename Shifts>
void CrtLook::DrawRowsWith(const CrtScreen& screen, std::uint32_t* out, int pitch,
                           std::uint32_t fixed, Shifts shifts, int first, int last,
                           std::vector<Light>& row) {
  const int source_width = screen.width;
  const std::size_t stride = static_cast<std::size_t>(source_width) + 2 * kPad;
  Light* beams = row.data();             // the three lines' light per column
  Light* bloomed = row.data() + stride;  // with the bloom
  const Light* dark = colour_light_.data() + static_cast<std::size_t>(kPhases) * 3 * 256;
  const std::uint8_t* on = encode_on_.data();
  const std::uint8_t* off = encode_off_.data();
  const Column* columns = columns_.data();
  const int width = width_;
  for (int y = first; y < last; ++y) {
    const int line = row_line_[static_cast<std::size_t>(y)];
    const int phase = row_phase_[static_cast<std::size_t>(y)];
    // The three scanlines around the row, each with its screen row (mode
    // 13h draws each row twice) and its light at this phase.
    const std::uint8_t* pixels[3];
    const Light* light[3];
    for (int j = 0; j < 3; ++j) {
      const int scanline = line + j - 1;
      const bool shown = scanline >= 0 && scanline < kCrtScanlines;
      const int screen_row = shown ? scanline * screen.rows / kCrtScanlines : 0;
      pixels[j] = screen.pixels + static_cast<std::ptrdiff_t>(screen_row) * source_width;
      light[j] =
          shown ? colour_light_.data() + static_cast<std::size_t>(phase * 3 + j) * 256 : dark;
    }
    for (int i = 0; i < source_width; ++i)
      beams[i + kPad] = light[0][pixels[0][i]] + light[1][pixels[1][i]] + light[2][pixels[2][i]];
    // A little bloom: each column gives a 32nd of its light to each of the
    // two columns on either side of it.
    // The five columns' sum slides along the row: each lane of it is a sum
    // of lanes, so taking a column's light out of it never borrows.
    Light spread = beams[0] + beams[1] + beams[2] + beams[3];
    for (int i = kPad; i < source_width + kPad; ++i) {
      spread += beams[i + 2];
      bloomed[i] = ((beams[i] * 27 + spread) >> 5) & kLaneMask;
      spread -= beams[i - 2];
    }
    for (int i = 0; i < kPad; ++i) {
      bloomed[i] = 0;
      bloomed[source_width + kPad + i] = 0;
    }
    std::uint32_t* target = out + static_cast<std::ptrdiff_t>(y) * pitch;
    // Three pixels at a time, one on each stripe of the mask. (What the
    // loop reads is held in locals: a pixel written could, for all the
    // compiler knows, be the width, which it would then read again for
    // every pixel.)
    const auto pixel = [&](int x, const std::uint8_t* r, const std::uint8_t* g,
                           const std::uint8_t* b) {
      const Column column = columns[x];
      const Light a = bloomed[column.source];
      const Light b2 = bloomed[column.source + 1];
      const Light blend =
          column.weight == 0 ? a
          : column.weight == kBlendSteps
              ? b2
              : ((a * (kBlendSteps - column.weight) + b2 * column.weight) >> 4) & kLaneMask;
      target[x] = fixed | std::uint32_t{r[blend & 0xFFFF]} << shifts.red |
                  std::uint32_t{g[(blend >> kLaneBits) & 0xFFFF]} << shifts.green |
                  std::uint32_t{b[blend >> (2 * kLaneBits)]} << shifts.blue;
    };
    int x = 0;
    for (; x + 3 <= width; x += 3) {
      pixel(x, on, off, off);
      pixel(x + 1, off, on, off);
      pixel(x + 2, off, off, on);
    }
    if (x < width) pixel(x, on, off, off);
    if (x + 1 < width) pixel(x + 1, off, on, off);
  }
}

std::vector<std::uint8_t> DrawCrtRgb(CrtLook& look, const CrtScreen& screen) {
  const auto pixels =
      static_cast<std::size_t>(look.width()) * static_cast<std::size_t>(look.height());
  std::vector<std::uint32_t> picture(pixels);
  look.Draw(screen, picture.data(), look.width(), kCrtRgbaBytes);
  std::vector<std::uint8_t> rgb(3 * pixels);
  for (std::size_t i = 0; i < pixels; ++i) {
    rgb[3 * i] = static_cast<std::uint8_t>(picture[i]);
    rgb[3 * i + 1] = static_cast<std::uint8_t>(picture[i] >> 8);
    rgb[3 * i + 2] = static_cast<std::uint8_t>(picture[i] >> 16);
  }
  return rgb;
}

}  // namespace platform
