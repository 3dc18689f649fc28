#include "platform/sdl/picture_scaler.h"

#include <algorithm>
#include <bit>
#include <cstring>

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
  drawn_ = false;
}

std::span<const SDL_Rect> PictureScaler::Update(std::span<const std::uint8_t, kFrameBytes> frame,
                                                const PaletteLookup& lookup, std::uint32_t* out,
                                                int pitch) {
  changed_.clear();
  if (width_ == 0 || height_ == 0) return {};
  std::array<bool, 256> recoloured;
  ColourSet recoloured_set{};
  for (std::size_t i = 0; i < recoloured.size(); ++i) {
    recoloured[i] = !drawn_ || lookup[i] != lookup_[i];
    if (recoloured[i]) recoloured_set[i / 64] |= std::uint64_t{1} << (i % 64);
  }
  for (int y = 0; y < kVgaHeight; ++y) {
    const auto index = static_cast<std::size_t>(y);
    if (row_start_[index] == row_start_[index + 1]) continue;  // too small to show
    const std::uint8_t* row = frame.data() + y * kVgaWidth;
    const std::uint8_t* shown = frame_.data() + y * kVgaWidth;
    // The columns whose index changed.
    int moved_from = 0;
    int moved_to = drawn_ ? 0 : kVgaWidth;
    if (drawn_ && std::memcmp(row, shown, kVgaWidth) != 0) {
      while (row[moved_from] == shown[moved_from]) ++moved_from;
      moved_to = kVgaWidth;
      while (row[moved_to - 1] == shown[moved_to - 1]) --moved_to;
    }
    if (moved_from < moved_to) {
      std::array<std::uint8_t, kVgaWidth> before;
      std::memcpy(before.data(), shown, kVgaWidth);
      TakeRow(y, row);
      RedrawRow(y, before.data(), moved_from, moved_to, recoloured.data(), lookup, out, pitch);
    } else {
      RecolourRow(y, recoloured_set, lookup, out, pitch);
    }
  }
  lookup_ = lookup;
  drawn_ = true;
  return changed_;
}

void PictureScaler::TakeRow(int y, const std::uint8_t* row) {
  const auto index = static_cast<std::size_t>(y);
  std::memcpy(frame_.data() + y * kVgaWidth, row, kVgaWidth);
  Runs& runs = runs_[index];
  ColourSet& used = colours_used_[index];
  used = {};
  runs.count = 0;
  for (int x = 0; x < kVgaWidth; ++x) {
    if (x > 0 && row[x] == row[x - 1]) continue;
    runs.start[static_cast<std::size_t>(runs.count++)] = static_cast<std::uint16_t>(x);
    used[row[x] / 64u] |= std::uint64_t{1} << (row[x] % 64u);
  }
  runs.start[static_cast<std::size_t>(runs.count)] = kVgaWidth;
  // The runs by index are sorted when first needed: rows that move every
  // frame (the logo's, the scroller's) use colours that never change.
  runs.by_colour_sorted = false;
}

void PictureScaler::SortByColour(int y) {
  Runs& runs = runs_[static_cast<std::size_t>(y)];
  const std::uint8_t* row = frame_.data() + y * kVgaWidth;
  // Counting how many runs each index has, then placing them.
  runs.colour_start.fill(0);
  for (int r = 0; r < runs.count; ++r)
    ++runs.colour_start[row[runs.start[static_cast<std::size_t>(r)]] + 1u];
  for (std::size_t c = 1; c < runs.colour_start.size(); ++c)
    runs.colour_start[c] =
        static_cast<std::uint16_t>(runs.colour_start[c] + runs.colour_start[c - 1]);
  std::array<std::uint16_t, 256> next;
  std::copy_n(runs.colour_start.begin(), next.size(), next.begin());
  for (int r = 0; r < runs.count; ++r) {
    const auto begin = runs.start[static_cast<std::size_t>(r)];
    runs.by_colour[next[row[begin]]++] = {begin, runs.start[static_cast<std::size_t>(r) + 1]};
  }
  runs.by_colour_sorted = true;
}

void PictureScaler::RedrawRow(int y, const std::uint8_t* before, int moved_from, int moved_to,
                              const bool* recoloured, const PaletteLookup& lookup,
                              std::uint32_t* out, int pitch) {
  const std::uint8_t* row = frame_.data() + y * kVgaWidth;
  const Runs& runs = runs_[static_cast<std::size_t>(y)];
  const int top = row_start_[static_cast<std::size_t>(y)];
  const int lines = row_start_[static_cast<std::size_t>(y) + 1] - top;
  int left = width_;
  int right = 0;
  for (int r = 0; r < runs.count; ++r) {
    int begin = runs.start[static_cast<std::size_t>(r)];
    int end = runs.start[static_cast<std::size_t>(r) + 1];
    const std::uint8_t colour_index = row[begin];
    if (!recoloured[colour_index]) {
      // Only the columns that held another index change.
      begin = std::max(begin, moved_from);
      end = std::min(end, moved_to);
      while (begin < end && before[begin] == colour_index) ++begin;
      while (begin < end && before[end - 1] == colour_index) --end;
      if (begin >= end) continue;
    }
    const int from = column_start_[static_cast<std::size_t>(begin)];
    const int to = column_start_[static_cast<std::size_t>(end)];
    if (from == to) continue;  // columns the picture is too narrow to show
    Fill(out, pitch, top, lines, from, to, lookup[colour_index]);
    left = std::min(left, from);
    right = std::max(right, to);
  }
  AddChanged(top, lines, left, right);
}

void PictureScaler::RecolourRow(int y, const ColourSet& recoloured, const PaletteLookup& lookup,
                                std::uint32_t* out, int pitch) {
  const auto index = static_cast<std::size_t>(y);
  if (!runs_[index].by_colour_sorted) SortByColour(y);
  const Runs& runs = runs_[index];
  const int top = row_start_[index];
  const int lines = row_start_[index + 1] - top;
  int left = width_;
  int right = 0;
  for (std::size_t k = 0; k < recoloured.size(); ++k) {
    for (std::uint64_t bits = colours_used_[index][k] & recoloured[k]; bits != 0;
         bits &= bits - 1) {
      const std::size_t colour = 64 * k + static_cast<std::size_t>(std::countr_zero(bits));
      const int end = runs.colour_start[colour + 1];
      for (int r = runs.colour_start[colour]; r < end; ++r) {
        const auto [begin_column, end_column] = runs.by_colour[static_cast<std::size_t>(r)];
        const int from = column_start_[begin_column];
        const int to = column_start_[end_column];
        if (from == to) continue;  // columns the picture is too narrow to show
        Fill(out, pitch, top, lines, from, to, lookup[colour]);
        left = std::min(left, from);
        right = std::max(right, to);
      }
    }
  }
  AddChanged(top, lines, left, right);
}

void PictureScaler::Fill(std::uint32_t* out, int pitch, int top, int lines, int from, int to,
                         std::uint32_t colour) {
  for (int line = top; line < top + lines; ++line) {
    std::uint32_t* row = out + static_cast<std::ptrdiff_t>(line) * pitch;
    std::fill(row + from, row + to, colour);
  }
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
