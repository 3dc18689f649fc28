// Encoding a screen into the crunched stream, and the checks on the result.

#include <cstdio>

#include "platform/cp437.h"
#include "platform/vga_text_colours.h"
#include "tools/crunch/screen.h"

namespace crunch {
namespace {

constexpr std::uint8_t kNextRow = 24;
constexpr std::uint8_t kBlanks = 25;
constexpr std::uint8_t kRun = 26;
constexpr std::uint8_t kBlink = 27;
constexpr int kLongestRun = 256;

// Layouts are listed row by row: a run of rows sharing a size.
struct Span {
  int first, last, cells;
};

Layout MakeLayout(std::string_view name, int rows, std::initializer_list<Span> spans) {
  Layout layout{name, std::vector<int>(static_cast<std::size_t>(rows), 80), {}};
  for (const Span& s : spans)
    for (int r = s.first; r <= s.last; ++r) layout.cells[static_cast<std::size_t>(r - 1)] = s.cells;
  return layout;
}

const std::vector<Layout>& Layouts() {
  static const std::vector<Layout> layouts = [] {
    std::vector<Layout> l;
    l.push_back(MakeLayout("InfoScreen", 24,
                           {{8, 8, 68}, {9, 9, 69}, {10, 10, 70}, {11, 11, 71}, {14, 14, 0}}));
    l.push_back(MakeLayout("LogoScreen", 25, {}));
    Layout closing =
        MakeLayout("ClosingScreen", 21, {{1, 2, 0}, {3, 4, 20}, {5, 19, 75}, {20, 21, 20}});
    // The first row only sets white on black for the screen below it.
    closing.exact_rows.push_back({1, {15, 16}});
    l.push_back(std::move(closing));
    return l;
  }();
  return layouts;
}

std::string Plural(std::size_t n, std::string_view word) {
  return std::to_string(n) + " " + std::string(word) + (n == 1 ? "" : "s");
}

}  // namespace

std::vector<std::uint8_t> EncodeScreen(const Screen& screen) {
  std::vector<std::uint8_t> out;
  std::uint8_t attribute = 0;
  auto set_colour = [&](std::uint8_t wanted) {
    if ((wanted & 0x0F) != (attribute & 0x0F)) out.push_back(wanted & 0x0F);
    if ((wanted & 0x70) != (attribute & 0x70)) out.push_back(16 + ((wanted >> 4) & 7));
    attribute = wanted;
  };
  for (const ScreenRow& row : screen.rows) {
    if (row.set_foreground) {
      out.push_back(*row.set_foreground);
      attribute = static_cast<std::uint8_t>((attribute & 0xF0) | *row.set_foreground);
    }
    if (row.set_background) {
      out.push_back(16 + *row.set_background);
      attribute = static_cast<std::uint8_t>((attribute & 0x8F) | *row.set_background << 4);
    }
    const auto& cells = row.cells;
    std::size_t i = 0;
    while (i < cells.size()) {
      const Cell cell = cells[i];
      set_colour(cell.attribute);
      std::size_t run = 1;
      while (i + run < cells.size() && cells[i + run] == cell && run < kLongestRun) ++run;
      const auto count = static_cast<std::uint8_t>(run - 1);
      if (cell.character == ' ' && run >= 3) {
        // Two bytes for three blanks or more.
        out.insert(out.end(), {kBlanks, count});
      } else if (cell.character < 32 || run >= 4) {
        // A byte below 32 would act as a code, so it only ever goes in a run.
        out.insert(out.end(), {kRun, count, cell.character});
      } else {
        out.push_back(cell.character);
        run = 1;
      }
      i += run;
    }
    out.push_back(kNextRow);
  }
  out.push_back(kNextRow);
  return out;
}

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
    row.bytes.push_back(b);
    if (b >= 32) {
      row.cells.push_back({b, attribute});
    } else if (b <= 15) {
      attribute = static_cast<std::uint8_t>((attribute & 0xF0) | b);
    } else if (b <= 23) {
      attribute = static_cast<std::uint8_t>((attribute & 0x8F) | (b - 16) << 4);
    } else if (b == kBlanks || b == kRun) {
      const std::size_t n = b == kBlanks ? 1 : 2;
      if (!operands(n)) break;
      const int count = stream[i] + 1;
      const std::uint8_t c = b == kBlanks ? ' ' : stream[i + 1];
      row.bytes.insert(row.bytes.end(), stream.begin() + static_cast<std::ptrdiff_t>(i),
                       stream.begin() + static_cast<std::ptrdiff_t>(i + n));
      row.cells.insert(row.cells.end(), static_cast<std::size_t>(count), Cell{c, attribute});
      i += n;
    } else if (b == kBlink) {
      result.problems.push_back(
          {row_number, 0, "the blink toggle (27) at byte " + std::to_string(at)});
      attribute ^= 0x80;
    } else {
      result.problems.push_back(
          {row_number, 0,
           "the unused code " + std::to_string(b) + " at byte " + std::to_string(at)});
    }
  }
  return result;
}

const Layout* FindLayout(std::string_view name) {
  for (const Layout& l : Layouts())
    if (l.name == name) return &l;
  return nullptr;
}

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
    problems.push_back({0, 0, "the image must end with two row advances (24, 24)"});
  if (rows.size() != layout.cells.size())
    problems.push_back({0, 0,
                        "the image holds " + Plural(rows.size(), "row") + "; " +
                            std::string(layout.name) + " has " +
                            Plural(layout.cells.size(), "row")});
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
  for (const auto& [row, bytes] : layout.exact_rows) {
    if (row > static_cast<int>(rows.size())) continue;
    if (rows[static_cast<std::size_t>(row - 1)].bytes != bytes) {
      std::string want;
      for (std::uint8_t b : bytes) want += (want.empty() ? "" : " ") + std::to_string(b);
      problems.push_back({row, 0, "must hold exactly the codes " + want + " and nothing else"});
    }
  }
  return problems;
}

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
      break;
    }
  }
  return problems;
}

std::string GenerateCpp(std::string_view function, std::string_view source_name,
                        std::span<const std::uint8_t> stream) {
  std::string out;
  out += "// Generated by crunch from " + std::string(source_name) + "; edit that file instead.\n";
  out += "// " + std::to_string(stream.size()) + " bytes.\n\n";
  out += "#include \"appform/art.h\"\n\nnamespace appform {\nnamespace {\n\n";
  out += "constexpr std::uint8_t kImage[] = {";
  for (std::size_t i = 0; i < stream.size(); ++i) {
    out += i % 16 == 0 ? "\n   " : "";
    out += " " + std::to_string(stream[i]) + ",";
  }
  out += "\n};\n\n}  // namespace\n\n";
  out += "std::span<const std::uint8_t> " + std::string(function) + "() { return kImage; }\n\n";
  out += "}  // namespace appform\n";
  return out;
}

std::string RenderAnsi(std::span<const std::uint8_t> stream) {
  constexpr int kColumns = 80, kRows = 25, kMemoryRows = 64;
  // A cleared screen: blanks, white on black, with room below for rows that
  // fall past the visible page.
  std::vector<Cell> memory(kColumns * kMemoryRows, Cell{' ', 0x07});
  std::size_t row_start = 0, at = 0;
  for (const StreamRow& row : SplitStream(stream).rows) {
    for (const Cell& c : row.cells)
      if (at < memory.size()) memory[at++] = c;
    row_start += kColumns;
    at = row_start;
  }
  std::string out;
  char escape[48];
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kColumns; ++c) {
      const Cell cell = memory[static_cast<std::size_t>(r * kColumns + c)];
      const platform::Rgb f = platform::kVgaTextColours[cell.attribute & 0x0F];
      const platform::Rgb b = platform::kVgaTextColours[(cell.attribute >> 4) & 7];
      std::snprintf(escape, sizeof escape, "\x1b[38;2;%d;%d;%d;48;2;%d;%d;%dm", f.r, f.g, f.b, b.r,
                    b.g, b.b);
      out += escape;
      // The glyph, never the control character of the byte.
      platform::AppendUtf8(out, platform::Cp437ToUnicode(cell.character));
    }
    out += "\x1b[0m";
    if (r + 1 < kRows) out += "\n";
  }
  return out;
}

}  // namespace crunch
