#include "platform/sdl/picture_scaler.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform {
namespace {

// For each of `frame_size` frame rows or columns, the first of the `size`
// output ones that show it: output i shows frame i * frame_size / size.
template <std::size_t N>
void FirstShowing(int size, int frame_size, std::array<int, N>& start) {
  int i = 0;
  for (int x = 0; x <= frame_size; ++x) {
    while (i < size && static_cast<std::int64_t>(i) * frame_size / size < x) ++i;
    start[static_cast<std::size_t>(x)] = i;
  }
}

using Columns = std::array<std::uint64_t, 5>;  // one bit for each frame column
using Colours = std::array<std::uint64_t, 4>;  // one bit for each DAC entry

constexpr int kLinePixels = 16;  // 32-bit pixels in a 64-byte cache line
constexpr int kRowShift = 18;
constexpr int kFromShift = 9;
constexpr std::uint32_t kColumnMask = 0x1FF;

// Calls f(begin, end, index) for each run of one index in a frame row.
template <typename F>
void ForEachRun(const std::uint8_t* row, F f) {
  for (int x = 0; x < kVgaWidth;) {
    int end = x + 1;
    while (end < kVgaWidth && row[end] == row[x]) ++end;
    f(x, end, row[x]);
    x = end;
  }
}

// Calls f(begin, end) for each run of set bits.
template <typename F>
void ForEachBitRun(std::span<const std::uint64_t> set, F f) {
  const int bits = 64 * static_cast<int>(set.size());
  int x = 0;
  while (x < bits) {
    const std::uint64_t ones = set[static_cast<std::size_t>(x / 64)] >> (x % 64);
    if (ones == 0) {
      x = (x / 64 + 1) * 64;
      continue;
    }
    x += std::countr_zero(ones);
    int end = x;
    while (end < bits) {
      const std::uint64_t zeros = ~set[static_cast<std::size_t>(end / 64)] >> (end % 64);
      if (zeros != 0) {
        end += std::countr_zero(zeros);
        break;
      }
      end = (end / 64 + 1) * 64;
    }
    end = std::min(end, bits);
    f(x, end);
    x = end;
  }
}

// Sets bits [from, to). Inlined: it runs for every run of a changed colour.
[[gnu::always_inline]] inline void AddBits(std::span<std::uint64_t> set, int from, int to) {
  while (from < to) {
    const int bit = from % 64;
    const int count = std::min(to - from, 64 - bit);
    const std::uint64_t ones = count == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
    set[static_cast<std::size_t>(from / 64)] |= ones << bit;
    from += count;
  }
}

// The first and the last member of a set that has one.
template <std::size_t N>
int FirstBit(const std::array<std::uint64_t, N>& set) {
  std::size_t k = 0;
  while (set[k] == 0) ++k;
  return 64 * static_cast<int>(k) + std::countr_zero(set[k]);
}
template <std::size_t N>
int LastBit(const std::array<std::uint64_t, N>& set) {
  std::size_t k = set.size() - 1;
  while (set[k] == 0) --k;
  return 64 * static_cast<int>(k) + 63 - std::countl_zero(set[k]);
}

template <std::size_t N>
bool Any(const std::array<std::uint64_t, N>& set) {
  return std::any_of(set.begin(), set.end(), [](std::uint64_t bits) { return bits != 0; });
}

bool Intersect(const Colours& a, const Colours& b) {
  for (std::size_t k = 0; k < a.size(); ++k) {
    if ((a[k] & b[k]) != 0) return true;
  }
  return false;
}

Colours ColoursIn(const std::uint8_t* row) {
  // Marks first, bits after: setting the bits as the pixels come would chain
  // each pixel to the one before through the same four words.
  std::array<std::uint8_t, 256> seen{};
  for (int x = 0; x < kVgaWidth; ++x) seen[row[x]] = 1;
  Colours used{};
  for (std::size_t k = 0; k < used.size(); ++k) {
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < 64; ++i) bits |= std::uint64_t{seen[64 * k + i]} << i;
    used[k] = bits;
  }
  return used;
}

// The columns whose index differs between two frame rows.
Columns DifferingColumns(const std::uint8_t* a, const std::uint8_t* b) {
  Columns set{};
#if defined(__SSE2__)
  for (int k = 0; k < kVgaWidth / 16; ++k) {
    const __m128i left = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 16 * k));
    const __m128i right = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 16 * k));
    const auto same = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(left, right)));
    set[static_cast<std::size_t>(k / 4)] |= std::uint64_t{~same & 0xFFFFu} << (16 * (k % 4));
  }
#else
  for (int x = 0; x < kVgaWidth; ++x) {
    if (a[x] != b[x]) set[static_cast<std::size_t>(x / 64)] |= std::uint64_t{1} << (x % 64);
  }
#endif
  return set;
}

// Adds the columns of a frame row whose index is one of `recoloured`, and
// tells whether there were any.
bool AddColumnsOfColours(const std::uint8_t* row, const bool* recoloured, Columns& set) {
  std::uint64_t any = 0;
  for (std::size_t k = 0; k < set.size(); ++k) {
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < 64; ++i) bits |= std::uint64_t{recoloured[row[64 * k + i]]} << i;
    set[k] |= bits;
    any |= bits;
  }
  return any != 0;
}

// Whether a frame row holds an index from `lo` to `hi`: a quick test before
// looking at its pixels one by one.
bool AnyIndexWithin(const std::uint8_t* row, int lo, int hi) {
#if defined(__SSE2__)
  const __m128i low = _mm_set1_epi8(static_cast<char>(lo));
  const __m128i span = _mm_set1_epi8(static_cast<char>(hi - lo));
  __m128i within = _mm_setzero_si128();
  for (int k = 0; k < kVgaWidth / 16; ++k) {
    const __m128i offset =
        _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 16 * k)), low);
    within = _mm_or_si128(within, _mm_cmpeq_epi8(_mm_max_epu8(offset, span), span));
  }
  return _mm_movemask_epi8(within) != 0;
#else
  return std::any_of(row, row + kVgaWidth, [&](std::uint8_t i) { return i >= lo && i <= hi; });
#endif
}

// Where in its cache line the pixel at `pixel` lies (0 to 15).
int LinePhase(const std::uint32_t* pixel) {
  return static_cast<int>(reinterpret_cast<std::uintptr_t>(pixel) / sizeof(std::uint32_t) %
                          kLinePixels);
}

// One cache line of output pixels, kept in registers: built from the frame
// row and written out with four stores.
#if defined(__SSE2__)
struct LinePixels {
  __m128i a, b, c, d;  // pixels 0-3, 4-7, 8-11, 12-15
};
#else
struct LinePixels {
  std::array<std::uint32_t, kLinePixels> pixel;
};
#endif

// The 16 pixels that show frame columns source[0..15] of `row`.
LinePixels ScaleLine(const std::uint8_t* row, const PaletteLookup& lookup,
                     const std::uint16_t* source) {
#if defined(__SSE2__)
  const auto four = [&](const std::uint16_t* at) {
    return _mm_set_epi32(static_cast<int>(lookup[row[at[3]]]), static_cast<int>(lookup[row[at[2]]]),
                         static_cast<int>(lookup[row[at[1]]]),
                         static_cast<int>(lookup[row[at[0]]]));
  };
  return {four(source), four(source + 4), four(source + 8), four(source + 12)};
#else
  LinePixels line;
  for (std::size_t k = 0; k < line.pixel.size(); ++k) line.pixel[k] = lookup[row[source[k]]];
  return line;
#endif
}

// Writes a whole cache line, 16 pixels at a 64-byte boundary. The line is
// read from memory before it is written either way (it has gone cold since
// the last frame); written whole and in few stores it is read once, and it
// stays in the cache for the X server, which reads it next. (Streaming stores,
// which do not read the line, cost the intro less but the X server as much
// more: it then reads the lines from memory.)
void WriteLine(std::uint32_t* target, const LinePixels& line) {
#if defined(__SSE2__)
  auto* to = reinterpret_cast<__m128i*>(target);
  _mm_store_si128(to, line.a);
  _mm_store_si128(to + 1, line.b);
  _mm_store_si128(to + 2, line.c);
  _mm_store_si128(to + 3, line.d);
#else
  std::memcpy(target, line.pixel.data(), sizeof(line.pixel));
#endif
}

}  // namespace

void BuildPaletteLookup(std::span<const std::uint8_t, kDacBytes> dac, PaletteLookup& lookup) {
  for (std::size_t i = 0; i < lookup.size(); ++i) {
    const std::uint32_t red = WidenDacLevel(dac[3 * i]);
    const std::uint32_t green = WidenDacLevel(dac[3 * i + 1]);
    const std::uint32_t blue = WidenDacLevel(dac[3 * i + 2]);
    lookup[i] = 0xFF000000u | red << 16 | green << 8 | blue;
  }
}

void ScalePicture(std::span<const std::uint8_t, kFrameBytes> frame, const PaletteLookup& lookup,
                  std::uint32_t* out, int pitch, int width, int height) {
  if (width <= 0 || height <= 0) return;
  // How many output columns each frame column covers: column i shows frame
  // column i * 320 / width.
  std::array<int, kVgaWidth> repeats{};
  for (int i = 0; i < width; ++i) {
    ++repeats[static_cast<std::size_t>(static_cast<std::int64_t>(i) * kVgaWidth / width)];
  }
  // One output row is worked out per frame row; the rows that repeat it are
  // copies.
  int previous_source = -1;
  const std::uint32_t* previous_row = nullptr;
  for (int j = 0; j < height; ++j) {
    std::uint32_t* row = out + static_cast<std::ptrdiff_t>(j) * pitch;
    const int source_row = static_cast<int>(static_cast<std::int64_t>(j) * kVgaHeight / height);
    if (source_row == previous_source) {
      std::memcpy(row, previous_row, static_cast<std::size_t>(width) * sizeof(std::uint32_t));
      continue;
    }
    const std::uint8_t* source = frame.data() + source_row * kVgaWidth;
    std::uint32_t* pixel = row;
    for (int x = 0; x < kVgaWidth; ++x) {
      const std::uint32_t colour = lookup[source[x]];
      for (int k = repeats[static_cast<std::size_t>(x)]; k > 0; --k) *pixel++ = colour;
    }
    previous_source = source_row;
    previous_row = row;
  }
}

void PictureScaler::Resize(int width, int height) {
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  FirstShowing(width_, kVgaWidth, column_start_);
  FirstShowing(height_, kVgaHeight, row_start_);
  column_source_.resize(static_cast<std::size_t>(width_));
  for (int x = 0; x < width_; ++x) {
    column_source_[static_cast<std::size_t>(x)] =
        static_cast<std::uint16_t>(static_cast<std::int64_t>(x) * kVgaWidth / width_);
  }
  // Line m of a row covers columns [16 m - phase, 16 m - phase + 16), phase
  // 0 to 15.
  line_bits_.assign(static_cast<std::size_t>((width_ + 2 * kLinePixels) / kLinePixels / 64 + 1), 0);
  drawn_ = false;
}

std::span<const SDL_Rect> PictureScaler::Update(std::span<const std::uint8_t, kFrameBytes> frame,
                                                const PaletteLookup& lookup, std::uint32_t* out,
                                                int pitch) {
  changed_.clear();
  if (width_ == 0 || height_ == 0) return {};
  std::array<bool, 256> recoloured;
  Colours recoloured_set{};
  for (std::size_t i = 0; i < recoloured.size(); ++i) {
    recoloured[i] = lookup[i] != lookup_[i];
    if (recoloured[i]) recoloured_set[i / 64] |= std::uint64_t{1} << (i % 64);
  }
  const bool any_recoloured = Any(recoloured_set);
  const int first_recoloured = any_recoloured ? FirstBit(recoloured_set) : 0;
  const int last_recoloured = any_recoloured ? LastBit(recoloured_set) : 0;
  if (!drawn_) {
    std::memcpy(frame_.data(), frame.data(), kFrameBytes);
    for (int y = 0; y < kVgaHeight; ++y) {
      const auto index = static_cast<std::size_t>(y);
      colours_known_[index] = false;
      changed_columns_[index] = {};
      AddBits(changed_columns_[index], 0, kVgaWidth);
    }
    IndexRuns();
    index_debt_ = 0;
  } else {
    for (int y = 0; y < kVgaHeight; ++y) {
      const auto index = static_cast<std::size_t>(y);
      Columns& columns = changed_columns_[index];
      columns = {};
      if (row_start_[index] == row_start_[index + 1]) continue;  // too small to show
      const std::uint8_t* row = frame.data() + y * kVgaWidth;
      std::uint8_t* shown = frame_.data() + y * kVgaWidth;
      if (std::memcmp(row, shown, kVgaWidth) != 0) {
        // A changed row leaves the index; the columns whose colour changed
        // with their index the same are looked for pixel by pixel.
        columns = DifferingColumns(row, shown);
        std::memcpy(shown, row, kVgaWidth);
        indexed_[index] = false;
        colours_known_[index] = false;
        if (any_recoloured && AnyIndexWithin(shown, first_recoloured, last_recoloured) &&
            AddColumnsOfColours(shown, recoloured.data(), columns))
          ++index_debt_;
        continue;
      }
      if (indexed_[index] || !any_recoloured) continue;
      // A row out of the index that stays as it is: the entries it uses tell
      // at once whether a colour of it changed.
      if (!colours_known_[index]) {
        colours_used_[index] = ColoursIn(shown);
        colours_known_[index] = true;
      }
      if (Intersect(colours_used_[index], recoloured_set)) {
        AddColumnsOfColours(shown, recoloured.data(), columns);
        ++index_debt_;
      }
    }
    // The rows in the index: the runs of each colour that changed.
    for (std::size_t k = 0; k < recoloured_set.size(); ++k) {
      for (std::uint64_t bits = recoloured_set[k]; bits != 0; bits &= bits - 1) {
        const std::size_t colour = 64 * k + static_cast<std::size_t>(std::countr_zero(bits));
        for (std::uint32_t r = colour_runs_[colour]; r < colour_runs_[colour + 1]; ++r) {
          const std::uint32_t run = runs_by_colour_[r];
          const std::size_t y = run >> kRowShift;
          if (!indexed_[y]) continue;
          AddBits(changed_columns_[y], static_cast<int>(run >> kFromShift & kColumnMask),
                  static_cast<int>(run & kColumnMask));
        }
      }
    }
  }
  for (int y = 0; y < kVgaHeight; ++y) {
    const Columns& columns = changed_columns_[static_cast<std::size_t>(y)];
    if (Any(columns)) DrawRow(y, columns, lookup, out, pitch);
  }
  if (index_debt_ >= kVgaHeight) {
    IndexRuns();
    index_debt_ = 0;
  }
  lookup_ = lookup;
  drawn_ = true;
  return changed_;
}

void PictureScaler::IndexRuns() {
  // Counting the runs of each index, then placing them.
  colour_runs_.fill(0);
  for (int y = 0; y < kVgaHeight; ++y) {
    const auto index = static_cast<std::size_t>(y);
    indexed_[index] = row_start_[index] < row_start_[index + 1];
    if (!indexed_[index]) continue;
    ForEachRun(frame_.data() + y * kVgaWidth,
               [&](int, int, std::uint8_t colour) { ++colour_runs_[colour + 1u]; });
  }
  for (std::size_t c = 1; c < colour_runs_.size(); ++c) colour_runs_[c] += colour_runs_[c - 1];
  runs_by_colour_.resize(colour_runs_.back());
  std::array<std::uint32_t, 256> next;
  std::copy_n(colour_runs_.begin(), next.size(), next.begin());
  for (int y = 0; y < kVgaHeight; ++y) {
    if (!indexed_[static_cast<std::size_t>(y)]) continue;
    ForEachRun(frame_.data() + y * kVgaWidth, [&](int begin, int end, std::uint8_t colour) {
      runs_by_colour_[next[colour]++] = static_cast<std::uint32_t>(y) << kRowShift |
                                        static_cast<std::uint32_t>(begin) << kFromShift |
                                        static_cast<std::uint32_t>(end);
    });
  }
}

void PictureScaler::DrawRow(int y, const Columns& columns, const PaletteLookup& lookup,
                            std::uint32_t* out, int pitch) {
  const auto index = static_cast<std::size_t>(y);
  const int top = row_start_[index];
  const int lines = row_start_[index + 1] - top;
  if (lines == 0) return;
  int left = width_;
  int right = 0;
  if (width_ >= kVgaWidth) {
    // Every frame column shows: from the first changed one to the last.
    left = column_start_[static_cast<std::size_t>(FirstBit(columns))];
    right = column_start_[static_cast<std::size_t>(LastBit(columns)) + 1];
  } else {
    ForEachBitRun(std::span<const std::uint64_t>(columns), [&](int begin, int end) {
      const int from = column_start_[static_cast<std::size_t>(begin)];
      const int to = column_start_[static_cast<std::size_t>(end)];
      if (from == to) return;  // columns the picture is too narrow to show
      left = std::min(left, from);
      right = std::max(right, to);
    });
  }
  if (left >= right) return;
  AddChanged(top, lines, left, right);
  std::uint32_t* const first_row = out + static_cast<std::ptrdiff_t>(top) * pitch;
  const std::uint8_t* row = frame_.data() + y * kVgaWidth;
  if (pitch % kLinePixels == 0) {
    WriteRow(row, columns, lookup, first_row, lines, pitch);
  } else {
    FillRow(row, columns, lookup, first_row, lines, pitch);
  }
}

void PictureScaler::WriteRow(const std::uint8_t* row, const Columns& columns,
                             const PaletteLookup& lookup, std::uint32_t* first_row, int lines,
                             int pitch) {
  // The cache lines that hold a changed column, alike in every output row:
  // line m covers output columns [16 m - phase, 16 m - phase + 16).
  const int phase = LinePhase(first_row);
  std::fill(line_bits_.begin(), line_bits_.end(), 0);
  ForEachBitRun(std::span<const std::uint64_t>(columns), [&](int begin, int end) {
    const int from = column_start_[static_cast<std::size_t>(begin)];
    const int to = column_start_[static_cast<std::size_t>(end)];
    if (from < to)
      AddBits(line_bits_, (from + phase) / kLinePixels, (to - 1 + phase) / kLinePixels + 1);
  });
  // Each line is worked out once and written whole into every output row;
  // lines cut by the picture's edge are written pixel by pixel.
  const std::uint16_t* source = column_source_.data();
  ForEachBitRun(std::span<const std::uint64_t>(line_bits_), [&](int first, int past) {
    for (int m = first; m < past; ++m) {
      const int start = m * kLinePixels - phase;
      const int from = std::max(start, 0);
      const int to = std::min(start + kLinePixels, width_);
      std::uint32_t* target = first_row + start;
      if (from == start && to == start + kLinePixels) {
        const LinePixels pixels = ScaleLine(row, lookup, source + start);
        for (int line = 0; line < lines; ++line, target += pitch) WriteLine(target, pixels);
        continue;
      }
      std::array<std::uint32_t, kLinePixels> pixels;
      for (int x = from; x < to; ++x)
        pixels[static_cast<std::size_t>(x - start)] = lookup[row[source[x]]];
      for (int line = 0; line < lines; ++line, target += pitch) {
        std::memcpy(target + (from - start), pixels.data() + (from - start),
                    static_cast<std::size_t>(to - from) * sizeof(std::uint32_t));
      }
    }
  });
}

void PictureScaler::FillRow(const std::uint8_t* row, const Columns& columns,
                            const PaletteLookup& lookup, std::uint32_t* first_row, int lines,
                            int pitch) {
  // Rows that lie differently in their cache lines: the changed pixels alone,
  // a run of one index at a time.
  ForEachBitRun(std::span<const std::uint64_t>(columns), [&](int begin, int end) {
    for (int x = begin; x < end;) {
      int past = x + 1;
      while (past < end && row[past] == row[x]) ++past;
      const int from = column_start_[static_cast<std::size_t>(x)];
      const int to = column_start_[static_cast<std::size_t>(past)];
      const std::uint32_t colour = lookup[row[x]];
      std::uint32_t* target = first_row;
      for (int line = 0; line < lines; ++line, target += pitch)
        std::fill(target + from, target + to, colour);
      x = past;
    }
  });
}

void PictureScaler::AddChanged(int top, int lines, int left, int right) {
  if (left >= right) return;
  // One rectangle for each band of changed rows, as wide as their changes.
  if (!changed_.empty() && changed_.back().y + changed_.back().h == top) {
    SDL_Rect& band = changed_.back();
    const int band_right = std::max(band.x + band.w, right);
    band.x = std::min(band.x, left);
    band.w = band_right - band.x;
    band.h += lines;
  } else {
    changed_.push_back({left, top, right - left, lines});
  }
}

}  // namespace platform
