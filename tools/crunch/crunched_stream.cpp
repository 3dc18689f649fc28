// Encoding a screen into the crunched stream, and the checks on the result.

#include <cstdio>

#include "appform/crunched_codes.h"
#include "tools/crunch/screen.h"
#include "tools/support/generated.h"

namespace crunch {
namespace {

using appform::crunched::kBlankRun;
using appform::crunched::kBlinkToggle;
using appform::crunched::kCharacterRun;
using appform::crunched::kFirstBackground;
using appform::crunched::kFirstLiteral;
using appform::crunched::kLastBackground;
using appform::crunched::kLastForeground;
using appform::crunched::kLongestRun;
using appform::crunched::kNextRow;

// The plural s is left off only when n is 1, so a count of zero reads "0 rows".
std::string Plural(std::size_t n, std::string_view word) {
  return std::to_string(n) + " " + std::string(word) + (n == 1 ? "" : "s");
}

}  // namespace

// Keeps in `attribute` the colour a decoder would hold at this point, starting from 0 as
// SplitStream does and carried from one row into the next. Both must start alike, or the first
// cells could lack a colour code they need.
std::vector<std::uint8_t> EncodeScreen(const Screen& screen) {
  std::vector<std::uint8_t> out;
  std::uint8_t attribute = 0;
  // Compares foreground and background separately, so a change of one costs one byte. Going from
  // 0x07 to 0x17 writes only kFirstBackground + 1; going on to 0x1E writes only 14. Bit 7 is not
  // compared, since no code is written for it.
  auto set_colour = [&](std::uint8_t wanted) {
    if ((wanted & 0x0F) != (attribute & 0x0F)) out.push_back(wanted & 0x0F);
    if ((wanted & 0x70) != (attribute & 0x70))
      out.push_back(static_cast<std::uint8_t>(kFirstBackground + ((wanted >> 4) & 7)));
    attribute = wanted;
  };
  for (const ScreenRow& row : screen.rows) {
    // Written without a comparison, because a row may ask for the code itself. The tracked
    // attribute has to follow, or set_colour would work from a colour the decoder no longer holds.
    if (row.set_foreground) {
      out.push_back(*row.set_foreground);
      attribute = static_cast<std::uint8_t>((attribute & 0xF0) | *row.set_foreground);
    }
    if (row.set_background) {
      out.push_back(static_cast<std::uint8_t>(kFirstBackground + *row.set_background));
      // The mask 0x8F clears bits 4-6 and keeps the rest; the shift binds tighter than the |, so
      // only the background digit moves up.
      attribute = static_cast<std::uint8_t>((attribute & 0x8F) | *row.set_background << 4);
    }
    const auto& cells = row.cells;
    std::size_t i = 0;
    while (i < cells.size()) {
      const Cell cell = cells[i];
      set_colour(cell.attribute);
      // A run stays within its row and ends at kLongestRun; whatever is left of a longer stretch
      // starts a new run on the next pass.
      std::size_t run = 1;
      while (i + run < cells.size() && cells[i + run] == cell && run < kLongestRun) ++run;
      // Stored as one less than the length, so 0 stands for a single cell. SplitStream adds the
      // one back.
      const auto count = static_cast<std::uint8_t>(run - 1);
      // Two blanks cost two bytes either way, so the blank run pays from three on. A character run
      // takes three bytes and pays from four on. A lone character below kFirstLiteral still takes
      // those three bytes, with a count of 0.
      if (cell.character == ' ' && run >= 3) {
        // Two bytes for three blanks or more.
        out.insert(out.end(), {kBlankRun, count});
      } else if (cell.character < kFirstLiteral || run >= 4) {
        // A byte below the literals would act as a code, so it only ever
        // goes in a run.
        out.insert(out.end(), {kCharacterRun, count, cell.character});
      } else {
        out.push_back(cell.character);
        // Only one cell was written, though two or three equal ones may have been counted. The
        // rest are measured again: "aaa" goes out as three literals in three passes.
        run = 1;
      }
      i += run;
    }
    out.push_back(kNextRow);
  }
  // The empty piece this leaves at the end is how CheckLayout recognises a complete image.
  out.push_back(kNextRow);
  return out;
}

// Reads the codes as the counterpart of EncodeScreen and keeps both the cells and the raw bytes of
// each row. It starts with one row and adds another at each row advance, so n advances give n + 1
// rows and the result is never empty.
SplitResult SplitStream(std::span<const std::uint8_t> stream) {
  SplitResult result;
  result.rows.emplace_back();
  std::uint8_t attribute = 0;
  std::size_t i = 0;
  while (i < stream.size()) {
    const std::size_t at = i;
    const std::uint8_t b = stream[i++];
    StreamRow& row = result.rows.back();
    const int row_number = static_cast<int>(result.rows.size());
    // Checks that n operand bytes remain before they are indexed. When they do not, the caller's
    // break leaves the decoding loop, and the rows found so far are still returned.
    auto operands = [&](std::size_t n) {
      if (i + n <= stream.size()) return true;
      result.problems.push_back(
          {row_number, 0,
           "the run code at byte " + std::to_string(at) + " lacks its operand bytes"});
      i = stream.size();
      return false;
    };
    if (b == kNextRow) {
      result.rows.emplace_back();
      continue;
    }
    // Recorded before the code is interpreted, so a faulty code also shows up when CheckLayout
    // compares a row's exact bytes.
    row.bytes.push_back(b);
    if (b >= kFirstLiteral) {
      row.cells.push_back({b, attribute});
    } else if (b <= kLastForeground) {
      attribute = static_cast<std::uint8_t>((attribute & 0xF0) | b);
    } else if (b <= kLastBackground) {
      attribute = static_cast<std::uint8_t>((attribute & 0x8F) | (b - kFirstBackground) << 4);
    } else if (b == kBlankRun || b == kCharacterRun) {
      const std::size_t n = b == kBlankRun ? 1 : 2;
      if (!operands(n)) break;
      // Held in an int because a count byte of 255 means 256 cells, which would wrap to 0 in a
      // byte.
      const int count = stream[i] + 1;
      const std::uint8_t c = b == kBlankRun ? ' ' : stream[i + 1];
      row.bytes.insert(row.bytes.end(), stream.begin() + static_cast<std::ptrdiff_t>(i),
                       stream.begin() + static_cast<std::ptrdiff_t>(i + n));
      row.cells.insert(row.cells.end(), static_cast<std::size_t>(count), Cell{c, attribute});
      i += n;
    } else if (b == kBlinkToggle) {
      result.problems.push_back({row_number, 0,
                                 "the blink toggle (" + std::to_string(kBlinkToggle) +
                                     ") at byte " + std::to_string(at)});
      // Reported as a problem yet still carried out, so the cells that follow have bit 7 set until
      // the next toggle.
      attribute ^= 0x80;
    } else {
      result.problems.push_back(
          {row_number, 0,
           "the unused code " + std::to_string(b) + " at byte " + std::to_string(at)});
    }
  }
  return result;
}

// Starts from the problems SplitStream found, then compares the pieces with the layout. For 25
// rows an encoded stream has 26 row advances and so 27 pieces; dropping the empty tail and the
// empty piece leaves the 25 rows.
std::vector<Problem> CheckLayout(const Layout& layout, std::span<const std::uint8_t> stream) {
  SplitResult split = SplitStream(stream);
  std::vector<Problem> problems = std::move(split.problems);
  // Every row ends with a row advance and one more follows the last row, so
  // the stream splits into the rows, an empty piece and an empty tail.
  auto& rows = split.rows;
  if (!rows.back().bytes.empty())
    problems.push_back({static_cast<int>(rows.size()), 0, "lacks its closing row advance"});
  rows.pop_back();
  if (!rows.empty() && rows.back().bytes.empty())
    rows.pop_back();
  else
    problems.push_back({0, 0,
                        "the image must end with two row advances (" + std::to_string(kNextRow) +
                            ", " + std::to_string(kNextRow) + ")"});
  if (rows.size() != layout.cells.size())
    problems.push_back({0, layout.line,
                        "the image holds " + Plural(rows.size(), "row") + "; its layout has " +
                            Plural(layout.cells.size(), "row")});
  // Stops at the shorter of the two, as a difference in the number of rows has been reported just
  // above.
  for (std::size_t r = 0; r < rows.size() && r < layout.cells.size(); ++r) {
    const int row = static_cast<int>(r) + 1;
    const auto wanted = static_cast<std::size_t>(layout.cells[r]);
    const std::size_t got = rows[r].cells.size();
    if (got != wanted)
      problems.push_back({row, 0,
                          wanted == 0 ? "writes " + Plural(got, "cell") + "; this row writes none"
                                      : "holds " + Plural(got, "cell") + "; this row holds " +
                                            std::to_string(wanted)});
  }
  // Compares raw codes rather than cells, so a redundant colour code counts as a difference. A row
  // past the end of the image is skipped because the row count already tells of it.
  for (const auto& [row, bytes] : layout.exact_rows) {
    if (row > static_cast<int>(rows.size())) continue;
    if (rows[static_cast<std::size_t>(row - 1)].bytes != bytes) {
      std::string want;
      for (std::uint8_t b : bytes) {
        if (!want.empty()) want += ' ';
        want += std::to_string(b);
      }
      problems.push_back({row, 0, "must hold exactly the codes " + want + " and nothing else"});
    }
  }
  return problems;
}

// Compares decoded cells, so a wrong colour code is noticed at the first cell it colours. The
// problems of the split and its pieces beyond the last screen row are left to CheckLayout.
std::vector<Problem> CheckRoundTrip(const Screen& screen, std::span<const std::uint8_t> stream) {
  std::vector<Problem> problems;
  const SplitResult split = SplitStream(stream);
  for (std::size_t r = 0; r < screen.rows.size(); ++r) {
    const ScreenRow& want = screen.rows[r];
    const int row = static_cast<int>(r) + 1;
    if (r >= split.rows.size()) {
      problems.push_back({row, want.line, "missing from the stream"});
      continue;
    }
    const auto& got = split.rows[r].cells;
    if (got.size() != want.cells.size()) {
      problems.push_back({row, want.line,
                          "decodes to " + Plural(got.size(), "cell") + " instead of " +
                              std::to_string(want.cells.size())});
      continue;
    }
    for (std::size_t c = 0; c < got.size(); ++c) {
      if (got[c] == want.cells[c]) continue;
      problems.push_back({row, want.line, "column " + std::to_string(c + 1) + " decodes wrongly"});
      // One wrong colour usually spoils the cells after it too, so only the first bad column of a
      // row is named.
      break;
    }
  }
  return problems;
}

// The array goes into an unnamed namespace with static storage, so the span the generated function
// returns stays valid for the whole program.
std::string GenerateCpp(std::string_view function, std::string_view source_name,
                        std::span<const std::uint8_t> stream) {
  return tools::GeneratedBanner("crunch", source_name) + "// " + std::to_string(stream.size()) +
         " bytes.\n\n#include \"appform/art.h\"\n\nnamespace appform {\nnamespace {\n\n" +
         tools::ByteArray("constexpr std::uint8_t kImage[]", stream) +
         "\n}  // namespace\n\nstd::span<const std::uint8_t> " + std::string(function) +
         "() { return kImage; }\n\n}  // namespace appform\n";
}

}  // namespace crunch
