#include "bench/bare_presenter.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "bench/intro_frames.h"
#include "platform/pc/clock.h"
#include "platform/sdl/picture_scaler.h"
#include "platform/vga_pc/retrace.h"

// After the standard headers: Xlib's macros (None, Bool, Status) are wide.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

namespace bench {
namespace {

constexpr int kWidth = 960;
constexpr int kHeight = 720;
constexpr int kLinePixels = 16;  // 32-bit pixels in a 64-byte cache line
constexpr int kLines = kWidth / kLinePixels;
constexpr int kFrames = 700;  // the frames looked at; longer runs go round them again

// One frame's work: for each frame row that changes, its first output row,
// how many output rows show it and the lines that change in them (row << 16 |
// rows << 8 | line, a line each); and the bands of rows that hold them, as x,
// y, width, height.
struct FrameWork {
  std::vector<std::uint32_t> lines;
  std::vector<std::array<int, 4>> bands;
};

std::vector<FrameWork> WorkOfEachFrame(std::vector<std::uint32_t>& first_picture) {
  const std::vector<ShownFrame> frames = IntroFramesUpTo(kFrames);
  std::vector<std::uint32_t> before(kWidth * kHeight), after(kWidth * kHeight);
  platform::PaletteLookup lookup;
  std::vector<FrameWork> work;
  for (std::size_t n = 0; n < frames.size(); ++n) {
    platform::BuildPaletteLookup(frames[n].dac, lookup);
    platform::ScalePicture(frames[n].frame, lookup, after.data(), kWidth, kWidth, kHeight);
    if (n == 0) {
      first_picture = after;
    } else {
      // The output rows of one frame row are alike: the lines are found in
      // the first of them and written into all, as the intro writes them.
      FrameWork frame;
      int band_top = -1, left = kLines, right = 0;
      for (int top = 0; top <= kHeight;) {
        int rows = 0;
        while (top + rows < kHeight && (top + rows) * platform::kVgaHeight / kHeight ==
                                           top * platform::kVgaHeight / kHeight)
          ++rows;
        bool any = false;
        for (int m = 0; top < kHeight && m < kLines; ++m) {
          const std::size_t at = static_cast<std::size_t>(top * kWidth + m * kLinePixels);
          if (std::memcmp(&before[at], &after[at], kLinePixels * sizeof(std::uint32_t)) == 0)
            continue;
          frame.lines.push_back(static_cast<std::uint32_t>(top << 16 | rows << 8 | m));
          left = std::min(left, m);
          right = std::max(right, m + 1);
          any = true;
        }
        if (any && band_top < 0) band_top = top;
        if (!any && band_top >= 0) {
          frame.bands.push_back(
              {left * kLinePixels, band_top, (right - left) * kLinePixels, top - band_top});
          band_top = -1;
          left = kLines;
          right = 0;
        }
        if (top == kHeight) break;
        top += rows;
      }
      work.push_back(std::move(frame));
    }
    std::swap(before, after);
  }
  return work;
}

// Each line whole into each of its rows, with the widest stores the intro's
// own scaler uses here (32 bytes with AVX2, else 16).
#if defined(__x86_64__)
[[gnu::target("avx2")]] void WriteLinesAvx2(const std::vector<std::uint32_t>& lines,
                                            std::uint32_t* pixels, std::uint32_t colour) {
  const __m256i value = _mm256_set1_epi32(static_cast<int>(colour));
  for (const std::uint32_t at : lines) {
    std::uint32_t* target = pixels + (at >> 16) * kWidth + (at & 0xFF) * kLinePixels;
    for (std::uint32_t row = 0; row < (at >> 8 & 0xFF); ++row, target += kWidth) {
      _mm256_store_si256(reinterpret_cast<__m256i*>(target), value);
      _mm256_store_si256(reinterpret_cast<__m256i*>(target + 8), value);
    }
  }
}
#endif

void WriteLines(const std::vector<std::uint32_t>& lines, std::uint32_t* pixels,
                std::uint32_t colour) {
#if defined(__x86_64__)
  if (__builtin_cpu_supports("avx2")) {
    WriteLinesAvx2(lines, pixels, colour);
    return;
  }
#endif
  alignas(64) std::array<std::uint32_t, kLinePixels> line;
  line.fill(colour);
  for (const std::uint32_t at : lines) {
    std::uint32_t* target = pixels + (at >> 16) * kWidth + (at & 0xFF) * kLinePixels;
    for (std::uint32_t row = 0; row < (at >> 8 & 0xFF); ++row, target += kWidth)
      std::memcpy(target, line.data(), sizeof(line));
  }
}

}  // namespace

int RunBarePresenter(int frames) {
  std::vector<std::uint32_t> first_picture;
  const std::vector<FrameWork> work = WorkOfEachFrame(first_picture);

  Display* x = XOpenDisplay(nullptr);
  if (x == nullptr || !XShmQueryExtension(x)) {
    std::fprintf(stderr, "bare presenter: no X display with shared memory\n");
    return 1;
  }
  const int screen = DefaultScreen(x);
  Visual* visual = DefaultVisual(x, screen);
  const Window window =
      XCreateSimpleWindow(x, RootWindow(x, screen), 0, 0, kWidth, kHeight, 0, 0, 0);
  XSelectInput(x, window, KeyPressMask | KeyReleaseMask | ExposureMask | StructureNotifyMask);
  XMapWindow(x, window);
  const GC gc = XCreateGC(x, window, 0, nullptr);
  XShmSegmentInfo segment{};
  XImage* image = XShmCreateImage(x, visual, static_cast<unsigned>(DefaultDepth(x, screen)),
                                  ZPixmap, nullptr, &segment, kWidth, kHeight);
  if (image == nullptr || image->bits_per_pixel != 32 || image->bytes_per_line != kWidth * 4) {
    std::fprintf(stderr, "bare presenter: needs a 32-bit image 960 pixels a row\n");
    return 1;
  }
  segment.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(image->bytes_per_line) * kHeight,
                         IPC_CREAT | 0600);
  if (segment.shmid < 0) {
    std::fprintf(stderr, "bare presenter: no shared memory\n");
    return 1;
  }
  segment.shmaddr = image->data = static_cast<char*>(shmat(segment.shmid, nullptr, 0));
  segment.readOnly = False;
  XShmAttach(x, &segment);
  XSync(x, False);
  shmctl(segment.shmid, IPC_RMID, nullptr);  // gone once both sides let go of it
  auto* pixels = reinterpret_cast<std::uint32_t*>(image->data);
  std::memcpy(pixels, first_picture.data(), first_picture.size() * sizeof(std::uint32_t));

  // Paced as the intro's PC paces its frames: one frame of scan lines each.
  platform::MonotonicClock clock;
  const platform::RetraceTimer retrace(clock.Now());
  for (int n = 0; n < frames + 128; ++n) {
    if (n == 0) {
      XShmPutImage(x, window, gc, image, 0, 0, 0, 0, kWidth, kHeight, False);
    } else {
      const FrameWork& frame = work[static_cast<std::size_t>(n - 1) % work.size()];
      WriteLines(frame.lines, pixels, 0xFF000000u | static_cast<std::uint32_t>(n) * 0x010305u);
      for (const auto& [left, top, width, height] : frame.bands) {
        XShmPutImage(x, window, gc, image, left, top, left, top, static_cast<unsigned>(width),
                     static_cast<unsigned>(height), False);
      }
    }
    XSync(x, False);
    while (XPending(x) > 0) {
      XEvent event;
      XNextEvent(x, &event);
    }
    const platform::Micros due =
        retrace.LineStart((n + 1) * platform::RetraceTimer::kLinesPerFrame);
    while (clock.Now() < due) clock.SleepUntil(due);
  }
  XShmDetach(x, &segment);
  XSync(x, False);
  shmdt(segment.shmaddr);
  image->data = nullptr;  // the segment's, not the image's to free
  XDestroyImage(image);
  XCloseDisplay(x);
  return 0;
}

}  // namespace bench
