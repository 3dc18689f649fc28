// The window's picture kept up to date frame by frame: after every frame it
// equals the whole frame scaled afresh, and the rectangles it reports hold
// every output pixel that changed. Over the intro's own frames (the palette
// walk, the bob and the scroller), the fade's all-new colours, frames of noise,
// and sizes larger, smaller and odder than the frame; in rows a whole number
// of cache lines long (where whole lines are written) and not, with the
// picture starting anywhere in a line; lines written with AVX2 and without.

#include "platform/sdl/picture_scaler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "bench/intro_frames.h"

namespace platform {
namespace {

constexpr std::uint32_t kGuard = 0xDEADBEEF;

// An output with rows wider than the picture, as in a window surface: each
// row `pitch` pixels from a 64-byte boundary, the picture starting `left`
// pixels into it. The pixels beside the picture must stay untouched.
struct Output {
  Output(int width, int height, int pitch, int left)
      : width(width),
        height(height),
        pitch(pitch),
        left(left),
        storage(static_cast<std::size_t>(pitch * height + 16), kGuard) {
    const auto address = reinterpret_cast<std::uintptr_t>(storage.data());
    rows = storage.data() + (64 - address % 64) % 64 / sizeof(std::uint32_t);
  }
  std::uint32_t* picture() { return rows + left; }
  std::uint32_t& at(int x, int y) { return rows[y * pitch + left + x]; }
  // Every row, the picture and what lies beside it.
  std::vector<std::uint32_t> All() const { return {rows, rows + pitch * height}; }
  int width, height, pitch, left;
  std::vector<std::uint32_t> storage;
  std::uint32_t* rows;
};

// The frames: the intro's first 200, then the same frames with every colour
// changed (as each fade step does), then noise, then the intro again.
std::vector<bench::ShownFrame> Frames() {
  std::vector<bench::ShownFrame> frames = bench::IntroFramesUpTo(200);
  bench::ShownFrame faded = frames.back();
  for (std::uint8_t& level : faded.dac) level = level > 0 ? level - 1 : 0;
  frames.push_back(faded);
  std::mt19937 random(7);
  for (int n = 0; n < 3; ++n) {
    bench::ShownFrame noise = frames.back();
    for (int i = 0; i < 500; ++i)
      noise.frame[random() % kFrameBytes] = static_cast<std::uint8_t>(random());
    noise.dac[3 * (random() % 256)] = static_cast<std::uint8_t>(random() % 64);
    frames.push_back(noise);
  }
  const std::vector<bench::ShownFrame> again = bench::IntroFramesUpTo(20);
  frames.insert(frames.end(), again.begin(), again.end());
  return frames;
}

// The frames of Frames(), made once for every case.
const std::vector<bench::ShownFrame>& SharedFrames() {
  static const std::vector<bench::ShownFrame> frames = Frames();
  return frames;
}

struct ScalerCase {
  const char* name;
  int width, height, pitch, left;
  bool avx2;
};

// Each size on its own, so that the cases run side by side.
class EveryFrame : public testing::TestWithParam<ScalerCase> {};

TEST_P(EveryFrame, EqualsTheWholeFrameScaledAfterEveryFrame) {
  const ScalerCase c = GetParam();
  if (c.avx2 && !PictureScaler::Avx2Available()) GTEST_SKIP() << "no AVX2 on this CPU";
  const std::vector<bench::ShownFrame>& frames = SharedFrames();
  Output kept(c.width, c.height, c.pitch, c.left), whole(c.width, c.height, c.pitch, c.left);
  PictureScaler scaler(c.avx2);
  scaler.Resize(c.width, c.height);
  const std::size_t pixels = static_cast<std::size_t>(c.pitch) * c.height;
  std::vector<std::uint32_t> before = whole.All();
  std::vector<std::uint8_t> cover(pixels);
  int wrong_frames = 0, unreported_frames = 0, bad_rects = 0;
  for (std::size_t n = 0; n < frames.size(); ++n) {
    PaletteLookup lookup;
    BuildPaletteLookup(frames[n].dac, lookup);
    const auto changed = scaler.Update(frames[n].frame, lookup, kept.picture(), kept.pitch);
    ScalePicture(frames[n].frame, lookup, whole.picture(), whole.pitch, c.width, c.height);
    const std::uint32_t* now = whole.rows;
    wrong_frames += std::equal(now, now + pixels, kept.rows) ? 0 : 1;
    // Every pixel that differs from the last frame lies in a rectangle, and
    // no pixel lies in two.
    std::fill(cover.begin(), cover.end(), std::uint8_t{0});
    for (const SDL_Rect& r : changed) {
      if (r.x < 0 || r.y < 0 || r.w <= 0 || r.h <= 0 || r.x + r.w > c.width ||
          r.y + r.h > c.height) {
        ++bad_rects;
        continue;
      }
      for (int y = r.y; y < r.y + r.h; ++y) {
        std::uint8_t* row = cover.data() + static_cast<std::size_t>(y * c.pitch + c.left);
        for (int x = r.x; x < r.x + r.w; ++x) row[x] = row[x] < 2 ? row[x] + 1 : 2;
      }
    }
    bool unreported = false;
    for (std::size_t i = 0; i < pixels; ++i) {
      unreported |= now[i] != before[i] && cover[i] == 0;
      bad_rects += cover[i] > 1 ? 1 : 0;
    }
    unreported_frames += unreported ? 1 : 0;
    std::copy(now, now + pixels, before.begin());
  }
  EXPECT_EQ(wrong_frames, 0);
  EXPECT_EQ(unreported_frames, 0);
  EXPECT_EQ(bad_rects, 0);
}

// Each size without AVX2 and with it.
std::vector<ScalerCase> ScalerCases() {
  struct Size {
    const char* name;
    int width, height, pitch, left;
  };
  const Size kSizes[] = {
      // Rows that are not a whole number of cache lines.
      {"w960_p965", 960, 720, 965, 0},
      {"w320_p328", 320, 200, 328, 0},
      {"w333_p340_at3", 333, 250, 340, 3},
      {"w1440_p1445", 1440, 1080, 1445, 0},
      {"w200_p205", 200, 150, 205, 0},
      {"w1001_p1006_at2", 1001, 599, 1006, 2},
      // Rows of whole cache lines, the picture starting at a line or within
      // one, and ending at one or within one.
      {"w960_p960", 960, 720, 960, 0},
      {"w960_p976_at16", 960, 720, 976, 16},
      {"w1001_p1024_at7", 1001, 599, 1024, 7},
      {"w333_p352_at9", 333, 250, 352, 9},
      {"w1440_p1456_at13", 1440, 1080, 1456, 13},
      {"w1700_p1712", 1700, 1300, 1712, 0},
      // Lines that show up to 9 frame columns, up to 16, and more.
      {"w640_p656_at5", 640, 480, 656, 5},
      {"w200_p224_at3", 200, 150, 224, 3},
      {"w250_p256_at1", 250, 190, 256, 1},
  };
  std::vector<ScalerCase> cases;
  for (const Size& s : kSizes)
    for (const bool avx2 : {false, true})
      cases.push_back({s.name, s.width, s.height, s.pitch, s.left, avx2});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(PictureScaler, EveryFrame, testing::ValuesIn(ScalerCases()),
                         [](const testing::TestParamInfo<ScalerCase>& info) {
                           return std::string(info.param.name) +
                                  (info.param.avx2 ? "_avx2" : "_plain");
                         });

TEST(PictureScaler, ReportsNothingWhenNothingChangedAndEverythingAfterAReset) {
  const std::vector<bench::ShownFrame> frames = bench::IntroFramesUpTo(2);
  PaletteLookup lookup;
  BuildPaletteLookup(frames[1].dac, lookup);
  Output out(960, 720, 960, 0);
  PictureScaler scaler;
  scaler.Resize(960, 720);
  auto changed = scaler.Update(frames[1].frame, lookup, out.picture(), out.pitch);
  ASSERT_EQ(changed.size(), 1u);  // a first frame: all of it
  EXPECT_EQ((std::array<int, 4>{changed[0].x, changed[0].y, changed[0].w, changed[0].h}),
            (std::array<int, 4>{0, 0, 960, 720}));
  EXPECT_TRUE(scaler.Update(frames[1].frame, lookup, out.picture(), out.pitch).empty());

  // Output lost (a new surface): drawn again whole, whatever it holds.
  std::fill(out.storage.begin(), out.storage.end(), 0x12345678u);
  scaler.Invalidate();
  changed = scaler.Update(frames[1].frame, lookup, out.picture(), out.pitch);
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0].w * changed[0].h, 960 * 720);
  Output whole(960, 720, 960, 0);
  ScalePicture(frames[1].frame, lookup, whole.picture(), whole.pitch, 960, 720);
  for (int y = 0; y < 720; ++y) {
    for (int x = 0; x < 960; ++x) {
      if (out.at(x, y) != whole.at(x, y)) {
        ADD_FAILURE() << "pixel " << x << "," << y;
        return;
      }
    }
  }
}

}  // namespace
}  // namespace platform
