// The layered source form of a screen.

#include <array>
#include <charconv>
#include <map>

#include "platform/charset/cp437.h"
#include "platform/charset/utf8_decoder.h"
#include "tools/crunch/screen.h"
#include "tools/support/source.h"

namespace crunch {
namespace {

// The values index kSectionNames and both arrays of Sections, so all of them must keep this order.
// kLayout has to stay first, because the check for missing layers starts at index 1.
enum class Section { kLayout, kText, kForeground, kBackground };
constexpr std::array<std::string_view, 4> kSectionNames = {"[layout]", "[text]", "[fg]", "[bg]"};

// The lines of each section, comments and blank lines left out.
struct Sections {
  std::array<std::vector<tools::SourceLine>, 4> lines;
  // Tells a section that is present but has no lines from one that is absent.
  std::array<bool, 4> seen{};
  const std::vector<tools::SourceLine>& operator[](Section s) const {
    return lines[static_cast<std::size_t>(s)];
  }
};

// One row of a [text], [fg] or [bg] layer.
struct LayerRow {
  bool empty = false;           // written as ~
  std::optional<char> setting;  // the digit after ~ in a colour layer
  // One code point per cell, so sizes and columns count glyphs and not UTF-8 bytes.
  std::u32string cells;
  int line = 0;
};
using Layer = std::vector<LayerRow>;

// The byte of every glyph the PC can show. Byte 0 looks like a blank; a blank
// in the source is always byte 32.
const std::map<char32_t, std::uint8_t>& GlyphBytes() {
  // Built on the first call and shared by all later ones.
  static const std::map<char32_t, std::uint8_t> table = [] {
    std::map<char32_t, std::uint8_t> t;
    // emplace keeps the first byte entered for a glyph. Starting at 0 would let byte 0 claim the
    // blank, and the encoder could then no longer write blanks as literals or blank runs.
    for (int b = 1; b < 256; ++b)
      t.emplace(platform::Cp437ToUnicode(static_cast<std::uint8_t>(b)),
                static_cast<std::uint8_t>(b));
    return t;
  }();
  return table;
}

// Gives -1 for anything that is not a hex digit. The full range is 0-15, so callers that want a
// background must also refuse values above 7.
int DigitValue(char32_t c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  return -1;
}

// The whole text must be a number: "12x", "+5", an empty text and a value too large for an int all
// give nullopt. "-3" does parse, so callers check the range themselves.
std::optional<int> Number(std::string_view s) {
  int value = 0;
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (error != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

// Several blanks in a row separate words just as one does, and no empty word is ever returned.
// Only the space separates; a tab stays part of its word.
std::vector<std::string_view> Words(std::string_view s) {
  std::vector<std::string_view> words;
  while (!s.empty()) {
    const std::size_t start = s.find_first_not_of(' ');
    if (start == std::string_view::npos) break;
    s.remove_prefix(start);
    const std::size_t end = s.find(' ');
    words.push_back(s.substr(0, end));
    s.remove_prefix(end == std::string_view::npos ? s.size() : end);
  }
  return words;
}

// Sorts the lines into their sections and keeps their source line numbers for later messages. It
// carries on after a problem, so one pass can report several.
Sections SplitSections(std::string_view source, std::vector<Problem>& problems) {
  Sections sections;
  std::optional<Section> section;
  for (const tools::SourceLine& source_line : tools::SplitLines(source)) {
    const std::string_view line = tools::TrimRight(source_line.text);
    // A # marks a comment only as the first character of a line, so glyph rows, which start with
    // |, can hold one.
    if (line.empty() || line.front() == '#') continue;
    bool header = false;
    for (std::size_t k = 0; k < kSectionNames.size(); ++k) {
      if (line != kSectionNames[k]) continue;
      if (sections.seen[k])
        problems.push_back(
            {0, source_line.number, std::string(kSectionNames[k]) + " appears twice"});
      sections.seen[k] = true;
      // A repeated header is reported but still becomes the current section, so the lines below it
      // are not blamed for lacking a header.
      section = static_cast<Section>(k);
      header = true;
    }
    if (header) continue;
    if (!section) {
      problems.push_back(
          {0, source_line.number, "expected a section header [layout], [text], [fg] or [bg]"});
      continue;
    }
    sections.lines[static_cast<std::size_t>(*section)].push_back({source_line.number, line});
  }
  // Starts after [layout], whose absence is no problem here: ParseScreen then leaves the layout
  // empty and the caller decides.
  for (std::size_t k = 1; k < kSectionNames.size(); ++k)
    if (!sections.seen[k])
      problems.push_back({0, 0, "the layer " + std::string(kSectionNames[k]) + " is missing"});
  return sections;
}

// "rows: N" first, then rules for single rows or ranges of them:
// "row R: N cells", "rows R-S: no cells", "row R: only the codes B B ...".
std::optional<Layout> ParseLayout(const std::vector<tools::SourceLine>& lines,
                                  std::vector<Problem>& problems) {
  Layout layout;
  // The list may already hold problems from other sections; only those added from here on make the
  // layout invalid.
  const std::size_t before = problems.size();
  auto problem = [&](int line, std::string message) {
    problems.push_back({0, line, "[layout]: " + std::move(message)});
  };
  for (const tools::SourceLine& line : lines) {
    // Without a colon the whole line becomes the key and the rule stays empty, so the line ends in
    // one of the messages below.
    const std::size_t colon = line.text.find(':');
    const std::vector<std::string_view> key = Words(line.text.substr(0, colon));
    const std::vector<std::string_view> rule = colon == std::string_view::npos
                                                   ? std::vector<std::string_view>{}
                                                   : Words(line.text.substr(colon + 1));
    if (key.size() == 1 && key[0] == "rows") {
      const std::optional<int> rows = rule.size() == 1 ? Number(rule[0]) : std::nullopt;
      // Filled cells mean that a row count was already accepted, so a second "rows: N" is refused
      // instead of wiping out the rules read so far.
      if (!rows || *rows < 1 || !layout.cells.empty()) {
        problem(line.number, "wants one \"rows: N\" before the rules for single rows");
        continue;
      }
      // Every row starts at the full width, and a later rule replaces the value for the rows it
      // names.
      layout.cells.assign(static_cast<std::size_t>(*rows), kScreenColumns);
      layout.line = line.number;
      continue;
    }
    if (layout.cells.empty()) {
      problem(line.number, "\"rows: N\" must come first");
      // Gives up here, since no row number can be checked without the row count.
      return std::nullopt;
    }
    // Which rows: "row R" or "rows R-S".
    std::optional<int> first, last;
    // "row 4" sets both ends to 4 and "rows 3-5" sets 3 and 5. "rows 3" has no dash, leaves both
    // unset and is refused below.
    if (key.size() == 2 && key[0] == "row") {
      first = last = Number(key[1]);
    } else if (key.size() == 2 && key[0] == "rows") {
      const std::size_t dash = key[1].find('-');
      if (dash != std::string_view::npos) {
        first = Number(key[1].substr(0, dash));
        last = Number(key[1].substr(dash + 1));
      }
    }
    const int rows = static_cast<int>(layout.cells.size());
    // Keeps r - 1 within layout.cells in the loops below. With 25 rows, "rows 24-26" is refused as
    // a whole.
    if (!first || !last || *first < 1 || *last < *first || *last > rows) {
      problem(line.number,
              "expected \"row R:\" or \"rows R-S:\" with rows 1-" + std::to_string(rows));
      continue;
    }
    // What they hold.
    if (rule.size() == 2 && rule[0] == "no" && rule[1] == "cells") {
      for (int r = *first; r <= *last; ++r) layout.cells[static_cast<std::size_t>(r - 1)] = 0;
    } else if (rule.size() == 2 && rule[1] == "cells" && Number(rule[0]) && *Number(rule[0]) > 0) {
      for (int r = *first; r <= *last; ++r)
        layout.cells[static_cast<std::size_t>(r - 1)] = *Number(rule[0]);
    } else if (rule.size() > 3 && rule[0] == "only" && rule[1] == "the" && rule[2] == "codes") {
      std::vector<std::uint8_t> codes;
      for (std::size_t k = 3; k < rule.size(); ++k) {
        const std::optional<int> code = Number(rule[k]);
        // Stopping at a bad code leaves fewer codes than words, which the size check below
        // notices: "only the codes 7 300" yields one code out of two.
        if (!code || *code < 0 || *code > 255) break;
        codes.push_back(static_cast<std::uint8_t>(*code));
      }
      if (codes.size() != rule.size() - 3) {
        problem(line.number, "codes are numbers 0-255");
        continue;
      }
      // Leaves the cell count alone. A row that holds nothing but colour codes therefore needs a
      // "no cells" rule as well, or CheckLayout still expects its full width.
      for (int r = *first; r <= *last; ++r) layout.exact_rows.push_back({r, codes});
    } else {
      problem(line.number, "expected \"N cells\", \"no cells\" or \"only the codes B ...\"");
    }
  }
  if (problems.size() != before) return std::nullopt;
  // A section without any lines gives no layout and no problem, just as if it were absent.
  if (layout.cells.empty()) return std::nullopt;
  return layout;
}

// A layer row: |cells|, or ~ for a row without cells (~X in a colour layer).
std::optional<LayerRow> ParseLayerRow(const tools::SourceLine& line, Section section, int row,
                                      std::vector<Problem>& problems) {
  // SplitSections drops blank lines, so a decoded row has at least one code point and front() and
  // back() may be used.
  const std::optional<std::u32string> decoded = platform::DecodeUtf8(line.text);
  if (!decoded) {
    problems.push_back({row, line.number, "not valid UTF-8"});
    return std::nullopt;
  }
  const std::u32string& cps = *decoded;
  LayerRow out;
  out.line = line.number;
  if (cps.front() == U'~' && cps.size() <= 2) {
    out.empty = true;
    if (cps.size() == 2) {
      if (section == Section::kText) {
        problems.push_back({row, line.number, "a row without cells in [text] is a lone ~"});
        return std::nullopt;
      }
      // A code point beyond ASCII becomes '?', which DigitValue refuses. A plain cast could turn
      // it into a valid digit: U+0137 would be cut down to 0x37, the digit 7.
      out.setting = static_cast<char>(cps[1] < 128 ? cps[1] : '?');
    }
    return out;
  }
  // The size test keeps a lone | from serving as both ends. Only the outer bars are removed, so
  // |a|b| holds three cells, the middle one a bar.
  if (cps.size() >= 2 && cps.front() == U'|' && cps.back() == U'|') {
    out.cells = cps.substr(1, cps.size() - 2);
    if (!out.cells.empty()) return out;
    problems.push_back({row, line.number, "a row without cells is written ~, not ||"});
    return std::nullopt;
  }
  problems.push_back({row, line.number, "expected a row |...| or ~"});
  return std::nullopt;
}

// Numbers each row by the rows accepted before it. A row at fault is left out and its number used
// again, so the layer lines up with the others only when no problem was found.
Layer ParseLayer(const std::vector<tools::SourceLine>& lines, Section section,
                 std::vector<Problem>& problems) {
  Layer layer;
  for (const tools::SourceLine& line : lines) {
    const int row = static_cast<int>(layer.size()) + 1;
    if (std::optional<LayerRow> parsed = ParseLayerRow(line, section, row, problems))
      layer.push_back(std::move(*parsed));
  }
  return layer;
}

// A row without cells, with the colours it may set.
ScreenRow EmptyRow(const LayerRow& text, const LayerRow& fg, const LayerRow& bg, int row,
                   std::vector<Problem>& problems) {
  ScreenRow out;
  out.line = text.line;
  // Only the colour layers can have a setting; ParseLayerRow refuses a digit after ~ in [text].
  if (fg.setting) {
    const int v = DigitValue(static_cast<char32_t>(*fg.setting));
    if (v < 0)
      problems.push_back({row, fg.line, "[fg] wants a hex digit after ~"});
    else
      out.set_foreground = static_cast<std::uint8_t>(v);
  }
  if (bg.setting) {
    const int v = DigitValue(static_cast<char32_t>(*bg.setting));
    // A background has three bits; 8 or more would reach into bit 7 of the attribute.
    if (v < 0 || v > 7)
      problems.push_back({row, bg.line, "[bg] wants a digit 0-7 after ~"});
    else
      out.set_background = static_cast<std::uint8_t>(v);
  }
  return out;
}

// The cells of a row from its glyphs and colour digits; stops at the first
// cell at fault.
ScreenRow CellRow(const LayerRow& text, const LayerRow& fg, const LayerRow& bg, int row,
                  std::vector<Problem>& problems) {
  ScreenRow out;
  out.line = text.line;
  const std::size_t n = text.cells.size();
  // Equal sizes are required before the loop indexes all three layers with the same column.
  if (fg.cells.size() != n || bg.cells.size() != n) {
    problems.push_back({row, text.line,
                        "the layers differ in cells: [text] " + std::to_string(n) + ", [fg] " +
                            std::to_string(fg.cells.size()) + ", [bg] " +
                            std::to_string(bg.cells.size())});
    return out;
  }
  const auto& glyphs = GlyphBytes();
  for (std::size_t c = 0; c < n; ++c) {
    const std::string where = "column " + std::to_string(c + 1);
    const auto glyph = glyphs.find(text.cells[c]);
    const int f = DigitValue(fg.cells[c]);
    const int b = DigitValue(bg.cells[c]);
    if (glyph == glyphs.end()) {
      problems.push_back({row, text.line, where + ": the glyph is not in code page 437"});
    } else if (f < 0) {
      problems.push_back({row, fg.line, where + ": [fg] wants a hex digit 0-F"});
    } else if (b < 0 || b > 7) {
      problems.push_back({row, bg.line, where + ": [bg] wants a digit 0-7"});
    } else {
      // Background 1 and foreground E give 0x1E. With b at most 7, bit 7 stays clear, as
      // EncodeScreen needs.
      out.cells.push_back({glyph->second, static_cast<std::uint8_t>(b << 4 | f)});
      continue;
    }
    // Reached only after a problem, as a good cell has already continued with the next column.
    break;
  }
  return out;
}

// Joins the layers row by row, so it needs equal row counts. A row is either ~ in all three layers
// or has cells in all three; a mixed one is reported and adds no row to the screen.
Screen CombineLayers(const Layer& text, const Layer& fg, const Layer& bg,
                     std::vector<Problem>& problems) {
  Screen screen;
  if (fg.size() != text.size() || bg.size() != text.size()) {
    problems.push_back({0, 0,
                        "the layers differ in rows: [text] " + std::to_string(text.size()) +
                            ", [fg] " + std::to_string(fg.size()) + ", [bg] " +
                            std::to_string(bg.size())});
    return screen;
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int row = static_cast<int>(i) + 1;
    if (text[i].empty && fg[i].empty && bg[i].empty)
      screen.rows.push_back(EmptyRow(text[i], fg[i], bg[i], row, problems));
    else if (text[i].empty || fg[i].empty || bg[i].empty)
      problems.push_back({row, text[i].line, "a row without cells must be ~ in all three layers"});
    else
      screen.rows.push_back(CellRow(text[i], fg[i], bg[i], row, problems));
  }
  return screen;
}

}  // namespace

// Works in two steps: first each section is parsed by itself and all their problems are gathered,
// then the three layers are combined. The screen can be relied on only when the problems are
// empty.
ParsedScreen ParseScreen(std::string_view source) {
  ParsedScreen result;
  const Sections sections = SplitSections(source, result.problems);
  if (sections.seen[static_cast<std::size_t>(Section::kLayout)])
    result.layout = ParseLayout(sections[Section::kLayout], result.problems);
  const Layer text = ParseLayer(sections[Section::kText], Section::kText, result.problems);
  const Layer fg =
      ParseLayer(sections[Section::kForeground], Section::kForeground, result.problems);
  const Layer bg =
      ParseLayer(sections[Section::kBackground], Section::kBackground, result.problems);
  // A layer with a rejected row is one row short, so combining it would pair the wrong rows and
  // add misleading messages. The screen is returned empty instead.
  if (!result.problems.empty()) return result;
  result.screen = CombineLayers(text, fg, bg, result.problems);
  return result;
}

}  // namespace crunch
