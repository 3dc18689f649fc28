#include "platform/sdl/picture_scaler.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define PICTURE_SCALER_AVX2 1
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
// A run of one index packed in columns (rows that are not whole lines).
constexpr int kRowShift = 18;
constexpr int kFromShift = 9;
constexpr std::uint32_t kColumnMask = 0x1FF;

// Bits first to last of one 64-bit word, both below 64 (2 << 63 is 0, which
// leaves first to 63).
constexpr std::uint64_t BitsThrough(unsigned first, unsigned last) {
  return (std::uint64_t{2} << last) - (std::uint64_t{1} << first);
}

// Whether any of bits lo to hi is set.
template <std::size_t N>
bool AnyBitThrough(const std::array<std::uint64_t, N>& set, unsigned lo, unsigned hi) {
  for (unsigned word = lo / 64; word <= hi / 64; ++word) {
    const unsigned from = word == lo / 64 ? lo % 64 : 0;
    const unsigned to = word == hi / 64 ? hi % 64 : 63;
    if ((set[word] & BitsThrough(from, to)) != 0) return true;
  }
  return false;
}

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
int FirstBit(std::span<const std::uint64_t> set) {
  std::size_t k = 0;
  while (set[k] == 0) ++k;
  return 64 * static_cast<int>(k) + std::countr_zero(set[k]);
}
int LastBit(std::span<const std::uint64_t> set) {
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

// One frame row's changed lines, to be written into its output rows.
struct LineJob {
  const std::uint8_t* row;        // the frame row
  const std::uint64_t* line_set;  // the lines to write
  int line_words;                 // 64-bit words of line_set
  const PictureLine* lines;       // which frame columns each line shows
  const std::uint16_t* source;    // the frame column of each output column
  const PaletteLookup* lookup;    // the colour of each index
  std::uint32_t* first_row;       // the first output row
  int rows;                       // output rows to write each line into
  int pitch;                      // pixels from one output row to the next
  int phase;                      // line m starts at output column 16 m - phase
  int width;                      // the picture's width
};

// Calls f(m) for each line m in the job's set, left to right.
template <typename F>
[[gnu::always_inline]] inline void ForEachLine(const LineJob& job, F f) {
  for (int k = 0; k < job.line_words; ++k) {
    for (std::uint64_t bits = job.line_set[k]; bits != 0; bits &= bits - 1)
      f(64 * k + std::countr_zero(bits));
  }
}

// Line m worked out pixel by pixel: a line the picture's edge cuts (only its
// pixels within the picture are written), or one that shows too many frame
// columns for the AVX2 path.
void WriteLinePixels(const LineJob& job, int m) {
  const int start = m * kLinePixels - job.phase;
  const int from = std::max(start, 0);
  const int to = std::min(start + kLinePixels, job.width);
  std::array<std::uint32_t, kLinePixels> pixels;
  for (int x = from; x < to; ++x)
    pixels[static_cast<std::size_t>(x - start)] = (*job.lookup)[job.row[job.source[x]]];
  std::uint32_t* target = job.first_row + start;
  for (int line = 0; line < job.rows; ++line, target += job.pitch) {
    std::memcpy(target + (from - start), pixels.data() + (from - start),
                static_cast<std::size_t>(to - from) * sizeof(std::uint32_t));
  }
}

// Each line looked up pixel by pixel (16 two-step lookups) and written with
// 16-byte stores.
void WriteLinesPortable(const LineJob& job) {
  ForEachLine(job, [&](int m) {
    if (job.lines[m].span == 0) {
      WriteLinePixels(job, m);
      return;
    }
    const int start = m * kLinePixels - job.phase;
    const LinePixels pixels = ScaleLine(job.row, *job.lookup, job.source + start);
    std::uint32_t* target = job.first_row + start;
    for (int line = 0; line < job.rows; ++line, target += job.pitch) WriteLine(target, pixels);
  });
}

#if defined(PICTURE_SCALER_AVX2)
// Each line from the few frame pixels it shows: a line of 8 frame columns or
// fewer (any picture at least 731 pixels wide) looks the colours of the 8
// frame pixels from its first one up, once each, and spreads them over its 16
// pixels with two permutes; one of 16 or fewer first picks its 16 indices
// from the frame row and gathers their colours. Written with 32-byte stores,
// half as many as 16-byte ones.
[[gnu::target("avx2")]] void WriteLinesAvx2(const LineJob& job) {
  // (Loops, not ForEachLine: a lambda would not share the function's target.)
  const auto* lookup = reinterpret_cast<const int*>(job.lookup->data());
  for (int k = 0; k < job.line_words; ++k) {
    for (std::uint64_t bits = job.line_set[k]; bits != 0; bits &= bits - 1) {
      const int m = 64 * k + std::countr_zero(bits);
      const PictureLine& line = job.lines[m];
      if (line.span == 0 || line.span > kLinePixels) {
        WriteLinePixels(job, m);
        continue;
      }
      const __m128i offset = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line.offset.data()));
      const std::uint8_t* from = job.row + line.first;
      __m256i left, right;  // pixels 0-7 and 8-15
      if (line.span <= 8) {
        // (Eight loads: faster here than a gather.)
        const __m256i colours =
            _mm256_setr_epi32(lookup[from[0]], lookup[from[1]], lookup[from[2]], lookup[from[3]],
                              lookup[from[4]], lookup[from[5]], lookup[from[6]], lookup[from[7]]);
        left = _mm256_permutevar8x32_epi32(colours, _mm256_cvtepu8_epi32(offset));
        right =
            _mm256_permutevar8x32_epi32(colours, _mm256_cvtepu8_epi32(_mm_srli_si128(offset, 8)));
      } else {
        const __m128i indices =
            _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from)), offset);
        left = _mm256_i32gather_epi32(lookup, _mm256_cvtepu8_epi32(indices), 4);
        right = _mm256_i32gather_epi32(lookup, _mm256_cvtepu8_epi32(_mm_srli_si128(indices, 8)), 4);
      }
      std::uint32_t* target = job.first_row + (m * kLinePixels - job.phase);
      for (int row = 0; row < job.rows; ++row, target += job.pitch) {
        _mm256_store_si256(reinterpret_cast<__m256i*>(target), left);
        _mm256_store_si256(reinterpret_cast<__m256i*>(target + 8), right);
      }
    }
  }
}
#endif

}  // namespace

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

bool PictureScaler::Avx2Available() {
#if defined(PICTURE_SCALER_AVX2)
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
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
  phase_ = -1;
  drawn_ = false;
}

void PictureScaler::PlaceLines(int phase) {
  if (phase == phase_) return;
  phase_ = phase;
  line_count_ = (width_ + phase + kLinePixels - 1) / kLinePixels;
  line_words_ = (line_count_ + 63) / 64;
  changed_lines_.assign(static_cast<std::size_t>(kVgaHeight * line_words_), 0);
  lines_.assign(static_cast<std::size_t>(line_count_), PictureLine{});
  line_columns_.resize(static_cast<std::size_t>(line_count_));
  for (int m = 0; m < line_count_; ++m) {
    const int start = m * kLinePixels - phase;
    line_columns_[static_cast<std::size_t>(m)] = {
        column_source_[static_cast<std::size_t>(std::max(start, 0))],
        column_source_[static_cast<std::size_t>(std::min(start + kLinePixels, width_) - 1)]};
    if (start < 0 || start + kLinePixels > width_) continue;  // cut by the edge
    PictureLine& line = lines_[static_cast<std::size_t>(m)];
    const std::uint16_t* source = column_source_.data() + start;
    line.first = source[0];
    line.span = static_cast<std::uint16_t>(source[kLinePixels - 1] - source[0] + 1);
    if (line.span > kLinePixels) continue;
    for (std::size_t k = 0; k < line.offset.size(); ++k)
      line.offset[k] = static_cast<std::uint8_t>(source[k] - source[0]);
  }
}

void PictureScaler::AddColumnLines(std::size_t y, const Columns& columns) {
  // Only the lines from the one that shows the first column to the one that
  // shows the last can show any.
  const int from = column_start_[static_cast<std::size_t>(FirstBit(columns))];
  const int to = column_start_[static_cast<std::size_t>(LastBit(columns)) + 1];
  if (from >= to) return;  // columns the picture is too narrow to show
  const int first = (from + phase_) / kLinePixels;
  const int last = (to - 1 + phase_) / kLinePixels;
  std::uint64_t* set = changed_lines_.data() + y * static_cast<std::size_t>(line_words_);
  for (int m = first; m <= last; ++m) {
    const auto& [lo, hi] = line_columns_[static_cast<std::size_t>(m)];
    if (AnyBitThrough(columns, lo, hi))
      set[static_cast<std::size_t>(m / 64)] |= std::uint64_t{1} << (m % 64);
  }
}

std::span<const SDL_Rect> PictureScaler::Update(std::span<const std::uint8_t, kFrameBytes> frame,
                                                const PaletteLookup& lookup, std::uint32_t* out,
                                                int pitch) {
  changed_.clear();
  if (width_ == 0 || height_ == 0) return {};
  // Output rows that all lie alike in their cache lines get whole lines.
  const bool whole_lines = pitch % kLinePixels == 0;
  if (whole_lines) PlaceLines(LinePhase(out));
  if (drawn_ && index_phase_ != (whole_lines ? phase_ : -1)) {
    BuildIndex(whole_lines);
    index_debt_ = 0;
  }
  std::array<bool, 256> recoloured;
  Colours recoloured_set{};
  for (std::size_t i = 0; i < recoloured.size(); ++i) {
    recoloured[i] = lookup[i] != lookup_[i];
    if (recoloured[i]) recoloured_set[i / 64] |= std::uint64_t{1} << (i % 64);
  }
  const bool any_recoloured = Any(recoloured_set);
  const int first_recoloured = any_recoloured ? FirstBit(recoloured_set) : 0;
  const int last_recoloured = any_recoloured ? LastBit(recoloured_set) : 0;
  const auto mark = [&](std::size_t y) { rows_changed_[y / 64] |= std::uint64_t{1} << (y % 64); };
  const auto mark_columns = [&](std::size_t y) {
    mark(y);
    rows_with_columns_[y / 64] |= std::uint64_t{1} << (y % 64);
  };
  if (!drawn_) {
    std::memcpy(frame_.data(), frame.data(), kFrameBytes);
    for (int y = 0; y < kVgaHeight; ++y) {
      const auto index = static_cast<std::size_t>(y);
      colours_known_[index] = false;
      changed_columns_[index] = {};
      AddBits(changed_columns_[index], 0, kVgaWidth);
      mark_columns(index);
    }
    BuildIndex(whole_lines);
    index_debt_ = 0;
  } else {
    for (int y = 0; y < kVgaHeight; ++y) {
      const auto index = static_cast<std::size_t>(y);
      // (Each row's changed columns are left empty by the update before.)
      Columns& columns = changed_columns_[index];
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
        mark_columns(index);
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
        mark_columns(index);
      }
    }
    // The rows in the index: the entries of each colour that changed, the
    // lines that show it in a row of whole lines, else a run of its columns.
    const auto for_each_colour = [&](auto f) {
      for (std::size_t k = 0; k < recoloured_set.size(); ++k) {
        for (std::uint64_t bits = recoloured_set[k]; bits != 0; bits &= bits - 1) {
          const std::size_t colour = 64 * k + static_cast<std::size_t>(std::countr_zero(bits));
          for (std::uint32_t e = colour_entries_[colour]; e < colour_entries_[colour + 1]; ++e)
            f(e);
        }
      }
    };
    if (whole_lines) {
      const auto words = static_cast<std::size_t>(line_words_);
      if (words == 1) {
        for_each_colour([&](std::uint32_t e) {
          const std::size_t y = entry_rows_[e];
          if (indexed_[y]) changed_lines_[y] |= entry_lines_[e];
        });
      } else {
        for_each_colour([&](std::uint32_t e) {
          const std::size_t y = entry_rows_[e];
          if (!indexed_[y]) return;
          for (std::size_t w = 0; w < words; ++w)
            changed_lines_[y * words + w] |= entry_lines_[e * words + w];
        });
      }
      // The rows that the colours reached.
      for (std::size_t y = 0; y < kVgaHeight; ++y) {
        const std::uint64_t* set = changed_lines_.data() + y * words;
        if (std::any_of(set, set + words, [](std::uint64_t bits) { return bits != 0; })) mark(y);
      }
    } else {
      for_each_colour([&](std::uint32_t e) {
        const std::uint32_t run = entry_runs_[e];
        const std::size_t y = run >> kRowShift;
        if (!indexed_[y]) return;
        AddBits(changed_columns_[y], static_cast<int>(run >> kFromShift & kColumnMask),
                static_cast<int>(run & kColumnMask));
        mark_columns(y);
      });
    }
  }
  for (std::size_t k = 0; k < rows_changed_.size(); ++k) {
    for (std::uint64_t bits = rows_changed_[k]; bits != 0; bits &= bits - 1)
      DrawRow(64 * static_cast<int>(k) + std::countr_zero(bits), whole_lines, lookup, out, pitch);
  }
  rows_changed_ = {};
  rows_with_columns_ = {};
  if (index_debt_ >= kVgaHeight) {
    BuildIndex(whole_lines);
    index_debt_ = 0;
  }
  lookup_ = lookup;
  drawn_ = true;
  return changed_;
}

void PictureScaler::BuildIndex(bool whole_lines) {
  index_phase_ = whole_lines ? phase_ : -1;
  for (std::size_t y = 0; y < kVgaHeight; ++y) indexed_[y] = row_start_[y] < row_start_[y + 1];
  const auto words = static_cast<std::size_t>(line_words_);
  // Calls f(y, colour, first line, last line) for each run of the rows
  // indexed that the picture shows (lines 0, 0 in rows of columns).
  const auto for_each_run = [&](auto f) {
    for (std::size_t y = 0; y < kVgaHeight; ++y) {
      if (!indexed_[y]) continue;
      ForEachRun(frame_.data() + y * kVgaWidth, [&](int begin, int end, std::uint8_t colour) {
        if (!whole_lines) {
          f(y, colour, static_cast<unsigned>(begin), static_cast<unsigned>(end));
          return;
        }
        const int from = column_start_[static_cast<std::size_t>(begin)];
        const int to = column_start_[static_cast<std::size_t>(end)];
        if (from == to) return;  // columns the picture is too narrow to show
        f(y, colour, static_cast<unsigned>(from + phase_) / kLinePixels,
          static_cast<unsigned>(to - 1 + phase_) / kLinePixels);
      });
    }
  };
  // Counting the entries of each index (a run each in rows of columns, a
  // row each in rows of lines), then placing them.
  std::array<std::size_t, 256> last_row;
  last_row.fill(kVgaHeight);
  colour_entries_.fill(0);
  for_each_run([&](std::size_t y, std::uint8_t colour, unsigned, unsigned) {
    if (!whole_lines || last_row[colour] != y) ++colour_entries_[colour + 1u];
    last_row[colour] = y;
  });
  for (std::size_t c = 1; c < colour_entries_.size(); ++c)
    colour_entries_[c] += colour_entries_[c - 1];
  const std::size_t entries = colour_entries_.back();
  std::array<std::uint32_t, 256> next;
  std::copy_n(colour_entries_.begin(), next.size(), next.begin());
  if (!whole_lines) {
    entry_runs_.resize(entries);
    for_each_run([&](std::size_t y, std::uint8_t colour, unsigned begin, unsigned end) {
      entry_runs_[next[colour]++] =
          static_cast<std::uint32_t>(y) << kRowShift | begin << kFromShift | end;
    });
    return;
  }
  entry_rows_.resize(entries);
  entry_lines_.assign(entries * words, 0);
  last_row.fill(kVgaHeight);
  for_each_run([&](std::size_t y, std::uint8_t colour, unsigned first, unsigned last) {
    if (last_row[colour] != y) {
      last_row[colour] = y;
      entry_rows_[next[colour]++] = static_cast<std::uint8_t>(y);
    }
    AddBits(std::span<std::uint64_t>(entry_lines_.data() + (next[colour] - 1) * words, words),
            static_cast<int>(first), static_cast<int>(last) + 1);
  });
}

void PictureScaler::DrawRow(int y, bool whole_lines, const PaletteLookup& lookup,
                            std::uint32_t* out, int pitch) {
  const auto index = static_cast<std::size_t>(y);
  const int top = row_start_[index];
  const int lines = row_start_[index + 1] - top;
  Columns columns{};
  if ((rows_with_columns_[index / 64] >> (index % 64) & 1) != 0) {
    columns = changed_columns_[index];
    changed_columns_[index] = {};
  }
  std::uint32_t* const first_row = out + static_cast<std::ptrdiff_t>(top) * pitch;
  const std::uint8_t* row = frame_.data() + y * kVgaWidth;
  if (whole_lines) {
    // The columns looked at pixel by pixel join the lines of the runs; the
    // rectangle goes from the first line to the last, within the picture.
    const auto words = static_cast<std::size_t>(line_words_);
    std::uint64_t* line_set = changed_lines_.data() + index * words;
    if (Any(columns)) AddColumnLines(index, columns);
    const std::span<const std::uint64_t> set(line_set, words);
    if (std::all_of(set.begin(), set.end(), [](std::uint64_t bits) { return bits == 0; })) return;
    const int first_line = FirstBit(set);
    const int last_line = LastBit(set);
    if (lines > 0) {
      AddChanged(top, lines, std::max(first_line * kLinePixels - phase_, 0),
                 std::min((last_line + 1) * kLinePixels - phase_, width_));
      WriteLines(row, line_set, lookup, first_row, lines, pitch);
    }
    for (std::size_t w = 0; w < words; ++w) line_set[w] = 0;
    return;
  }
  if (lines == 0 || !Any(columns)) return;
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
  FillRow(row, columns, lookup, first_row, lines, pitch);
}

void PictureScaler::WriteLines(const std::uint8_t* row, const std::uint64_t* line_set,
                               const PaletteLookup& lookup, std::uint32_t* first_row, int lines,
                               int pitch) {
  const LineJob job{row,     line_set,  line_words_, lines_.data(), column_source_.data(),
                    &lookup, first_row, lines,       pitch,         phase_,
                    width_};
#if defined(PICTURE_SCALER_AVX2)
  if (avx2_) {
    WriteLinesAvx2(job);
    return;
  }
#endif
  WriteLinesPortable(job);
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
