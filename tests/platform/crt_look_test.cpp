// The monitor's look: scanlines where a VGA monitor drew them, the light of
// flat fields kept, text readable at the smallest size it is offered, and the
// same pixels whatever the threads or the order of the sizes drawn.

#include "platform/crt/crt_look.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/font/text_font.h"
#include "platform/pc/vga_text_colours.h"
#include "platform/text_pc/text_raster.h"

namespace platform {
namespace {

using Colour = std::array<std::uint8_t, 3>;

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // 0xFFRRGGBB
  double Light(int x, int y, int channel) const {
    const std::uint32_t p = pixels[static_cast<std::size_t>(y) * width + x];
    return LinearLight(static_cast<std::uint8_t>(p >> (16 - 8 * channel)));
  }
  // Linear luminance.
  double Luminance(int x, int y) const {
    return 0.2126 * Light(x, y, 0) + 0.7152 * Light(x, y, 1) + 0.0722 * Light(x, y, 2);
  }
  double RowLuminance(int y) const {
    double sum = 0;
    for (int x = 0; x < width; ++x) sum += Luminance(x, y);
    return sum / width;
  }
};

Picture Draw(const std::vector<std::uint8_t>& pixels, int screen_width, int screen_rows,
             const std::vector<Colour>& colours, int width, int height, int threads = 1) {
  CrtLook look(threads);
  look.Resize(width, height);
  Picture picture{width, height,
                  std::vector<std::uint32_t>(static_cast<std::size_t>(width) *
                                             static_cast<std::size_t>(height))};
  look.Draw({pixels.data(), screen_width, screen_rows, colours}, picture.pixels.data(), width);
  return picture;
}

// A screen of one colour, index 0.
Picture Flat(Colour colour, int screen_width, int screen_rows, int width, int height) {
  return Draw(std::vector<std::uint8_t>(static_cast<std::size_t>(screen_width * screen_rows), 0),
              screen_width, screen_rows, {colour}, width, height);
}

// Mode 13h (320x200) and text mode (720x400): both are 400 scanlines.
struct Screen {
  const char* name;
  int width;
  int rows;
};
constexpr Screen kScreens[] = {{"mode 13h", 320, 200}, {"text mode", 720, 400}};

TEST(CrtLookTest, FullSizesDrawFourHundredScanlinesAtTheirPitch) {
  for (const Screen& screen : kScreens) {
    for (const int height : {800, 1080, 1200, 1440, 2000}) {
      SCOPED_TRACE(std::string(screen.name) + " at height " + std::to_string(height));
      const int width = height * 4 / 3;
      const Picture picture = Flat({96, 96, 96}, screen.width, screen.rows, width, height);
      std::vector<double> rows(static_cast<std::size_t>(height));
      for (int y = 0; y < height; ++y) rows[static_cast<std::size_t>(y)] = picture.RowLuminance(y);
      // The brightest rows: one in each scanline, a pitch apart.
      std::vector<int> peaks;
      for (int y = 0; y < height; ++y) {
        const double here = rows[static_cast<std::size_t>(y)];
        const double above = y > 0 ? rows[static_cast<std::size_t>(y - 1)] : 0;
        const double below = y + 1 < height ? rows[static_cast<std::size_t>(y + 1)] : 0;
        if (here > above && here >= below) peaks.push_back(y);
      }
      ASSERT_EQ(peaks.size(), 400u);
      const double pitch = height / 400.0;
      for (std::size_t k = 0; k < peaks.size(); ++k) {
        // Each peak lies in its own scanline, and the gap to the next is dark.
        EXPECT_EQ(static_cast<int>(peaks[k] / pitch), static_cast<int>(k)) << "peak " << k;
        if (k + 1 < peaks.size()) {
          const double gap =
              *std::min_element(rows.begin() + peaks[k], rows.begin() + peaks[k + 1]);
          EXPECT_GT(rows[static_cast<std::size_t>(peaks[k])], 1.2 * gap) << "scanline " << k;
        }
      }
    }
  }
}

TEST(CrtLookTest, SmallSizesBlendTheScanlinesWithoutGaps) {
  for (const Screen& screen : kScreens) {
    for (const int height : {240, 400, 540, 600, 720, 799}) {
      SCOPED_TRACE(std::string(screen.name) + " at height " + std::to_string(height));
      const Picture picture = Flat({96, 96, 96}, screen.width, screen.rows, height * 4 / 3, height);
      double least = 1, most = 0;
      // (The top and bottom rows border the black outside the screen.)
      for (int y = 2; y + 2 < height; ++y) {
        least = std::min(least, picture.RowLuminance(y));
        most = std::max(most, picture.RowLuminance(y));
      }
      EXPECT_LT(most / least, 1.06);
    }
  }
}

TEST(CrtLookTest, ModeThirteenDrawsEachRowAsTwoScanlines) {
  // Rows alternately white and black: two bright scanlines, two dark.
  std::vector<std::uint8_t> frame(320 * 200);
  for (int y = 0; y < 200; ++y)
    std::fill_n(frame.begin() + y * 320, 320, static_cast<std::uint8_t>(y % 2));
  const Picture picture = Draw(frame, 320, 200, {{255, 255, 255}, {0, 0, 0}}, 1600, 1200);
  for (int line = 8; line < 392; ++line) {
    const int middle = line * 3 + 1;  // 3 rows a scanline
    if (line / 2 % 2 == 0) {
      EXPECT_GT(picture.RowLuminance(middle), 0.6) << "scanline " << line;
    } else {
      EXPECT_LT(picture.RowLuminance(middle), 0.15) << "scanline " << line;
    }
  }
}

TEST(CrtLookTest, FlatFieldsKeepTheirLight) {
  const Colour colours[] = {{0, 0, 0},       {255, 255, 255}, {32, 32, 32}, {64, 64, 64},
                            {128, 128, 128}, {192, 192, 192}, {170, 0, 0},  {0, 170, 170},
                            {85, 255, 255},  {252, 84, 0},    {0, 0, 255},  {12, 200, 40}};
  struct Size {
    int width, height;
  };
  for (const Screen& screen : kScreens) {
    for (const Size size :
         {Size{720, 540}, Size{960, 720}, Size{1600, 1200}, Size{1920, 1440}, Size{1067, 800}}) {
      for (const Colour& colour : colours) {
        SCOPED_TRACE(std::string(screen.name) + " " + std::to_string(size.width) + "x" +
                     std::to_string(size.height) + " colour " + std::to_string(colour[0]) + "," +
                     std::to_string(colour[1]) + "," + std::to_string(colour[2]));
        const Picture picture = Flat(colour, screen.width, screen.rows, size.width, size.height);
        for (int channel = 0; channel < 3; ++channel) {
          double sum = 0;
          for (int y = 0; y < size.height; ++y)
            for (int x = 0; x < size.width; ++x) sum += picture.Light(x, y, channel);
          const double mean = sum / (static_cast<double>(size.width) * size.height);
          const double sharp = LinearLight(colour[static_cast<std::size_t>(channel)]);
          EXPECT_NEAR(mean, sharp, 0.03 * sharp + 0.0015) << "channel " << channel;
        }
      }
    }
  }
}

// All 256 characters, each in two colour pairs of the form: light grey on
// black from the top left, yellow on blue from the sixth row on.
constexpr int kSecondCell = 5 * 80;
struct TextScreen {
  TextMemory memory;
  TextFrame frame{};
  TextScreen() {
    for (int i = 0; i < 2 * 256; ++i) {
      const int cell = i < 256 ? i : kSecondCell + i - 256;
      const int row = cell / 80, column = cell % 80;
      const std::size_t at = static_cast<std::size_t>(row * kTextRowBytes + column * 2);
      memory.FillCells(static_cast<std::int64_t>(at), 1, static_cast<std::uint8_t>(i % 256),
                       i < 256 ? 0x07 : 0x1E);
    }
    RasterizeText(memory, TextCursor{kTextRows, 0}, {}, TextFont8x16(), frame);
  }
};

std::vector<Colour> TextColours() {
  std::vector<Colour> colours;
  for (const Rgb& c : kVgaTextColours) colours.push_back({c.r, c.g, c.b});
  return colours;
}

TEST(CrtLookTest, EveryPixelOfEveryGlyphStaysReadable) {
  // Each pixel of each cell, read back at its place in the picture by its
  // light against the half-way point of its two colours, is the glyph's.
  const TextScreen text;
  const std::vector<std::uint8_t> frame(text.frame.begin(), text.frame.end());
  const std::vector<Colour> colours = TextColours();
  struct Size {
    int width, height;
  };
  for (const Size size : {Size{720, 540}, Size{960, 720}, Size{1440, 1080}}) {
    SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
    const Picture picture = Draw(frame, 720, 400, colours, size.width, size.height);
    const auto luminance = [](const Colour& c) {
      return 0.2126 * LinearLight(c[0]) + 0.7152 * LinearLight(c[1]) + 0.0722 * LinearLight(c[2]);
    };
    int wrong = 0;
    for (int y = 0; y < 400; ++y) {
      for (int x = 0; x < 720; ++x) {
        const int cell = y / 16 * 80 + x / 9;
        if ((cell >= 256 && cell < kSecondCell) || cell >= kSecondCell + 256) continue;
        const std::uint8_t index = text.frame[static_cast<std::size_t>(y * 720 + x)];
        const bool second = cell >= kSecondCell;
        const std::uint8_t background = second ? 1 : 0;
        const std::uint8_t foreground = second ? 14 : 7;
        const double middle = (luminance(colours[background]) + luminance(colours[foreground])) / 2;
        // The output pixel nearest the middle of the screen pixel.
        const int px = static_cast<int>((x + 0.5) * size.width / 720);
        const int py =
            std::min(static_cast<int>((y + 0.5) * size.height / 400 + 0.5), size.height - 1);
        const bool lit = picture.Luminance(px, py) > middle;
        if (lit != (index == foreground)) {
          if (++wrong <= 5) ADD_FAILURE() << "pixel " << x << "," << y << " of the screen";
        }
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

TEST(CrtLookTest, PicturesDependOnTheScreenAndTheSizeAlone) {
  const TextScreen text;
  const std::vector<std::uint8_t> frame(text.frame.begin(), text.frame.end());
  const std::vector<Colour> colours = TextColours();
  const Picture one = Draw(frame, 720, 400, colours, 1280, 960, 1);
  EXPECT_EQ(Draw(frame, 720, 400, colours, 1280, 960, 3).pixels, one.pixels);
  // One look drawn at other sizes and screens in between gives the same.
  CrtLook look(2);
  std::vector<std::uint32_t> out(1280 * 960);
  const std::vector<std::uint8_t> mode13(320 * 200, 1);
  look.Resize(640, 480);
  look.Draw({mode13.data(), 320, 200, colours}, out.data(), 640);
  look.Resize(1280, 960);
  look.Draw({frame.data(), 720, 400, colours}, out.data(), 1280);
  EXPECT_EQ(out, one.pixels);
}

}  // namespace
}  // namespace platform
