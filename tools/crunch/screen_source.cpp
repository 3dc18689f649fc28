// The layered source form of a screen.

#include <array>
#include <map>

#include "platform/cp437.h"
#include "tools/crunch/screen.h"

namespace crunch {
namespace {

enum class Layer { kText, kForeground, kBackground };
constexpr std::array<std::string_view, 3> kLayerNames = {"[text]", "[fg]", "[bg]"};

struct SourceRow {
  bool empty = false;           // written as ~
  std::optional<char> setting;  // the digit after ~ in a colour layer
  std::u32string cells;
  int line = 0;
};

// The byte of every glyph the PC can show. Byte 0 looks like a blank; a blank
// in the source is always byte 32.
const std::map<char32_t, std::uint8_t>& GlyphBytes() {
  static const std::map<char32_t, std::uint8_t> table = [] {
    std::map<char32_t, std::uint8_t> t;
    for (int b = 1; b < 256; ++b)
      t.emplace(platform::Cp437ToUnicode(static_cast<std::uint8_t>(b)),
                static_cast<std::uint8_t>(b));
    return t;
  }();
  return table;
}

// UTF-8 to code points; nullopt on a malformed sequence.
std::optional<std::u32string> DecodeUtf8(std::string_view s) {
  std::u32string out;
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    int extra = 0;
    char32_t cp = 0;
    if (b < 0x80) {
      cp = b;
    } else if ((b & 0xE0) == 0xC0) {
      extra = 1;
      cp = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
      extra = 2;
      cp = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
      extra = 3;
      cp = b & 0x07;
    } else {
      return std::nullopt;
    }
    if (i + extra >= s.size()) return std::nullopt;
    for (int k = 1; k <= extra; ++k) {
      const auto c = static_cast<unsigned char>(s[i + k]);
      if ((c & 0xC0) != 0x80) return std::nullopt;
      cp = (cp << 6) | (c & 0x3F);
    }
    out.push_back(cp);
    i += extra + 1;
  }
  return out;
}

std::string_view TrimRight(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

int DigitValue(char32_t c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  return -1;
}

}  // namespace

ParsedScreen ParseScreen(std::string_view source) {
  ParsedScreen result;
  auto problem = [&](int row, int line, std::string message) {
    result.problems.push_back({row, line, std::move(message)});
  };

  std::array<std::vector<SourceRow>, 3> layers;
  std::array<bool, 3> seen{};
  std::optional<Layer> layer;
  int line_number = 0;
  while (!source.empty()) {
    const std::size_t end = source.find('\n');
    std::string_view line = source.substr(0, end);
    source.remove_prefix(end == std::string_view::npos ? source.size() : end + 1);
    ++line_number;
    line = TrimRight(line);
    if (line.empty() || line.front() == '#') continue;
    bool header = false;
    for (std::size_t k = 0; k < kLayerNames.size(); ++k) {
      if (line != kLayerNames[k]) continue;
      if (seen[k]) problem(0, line_number, std::string(kLayerNames[k]) + " appears twice");
      seen[k] = true;
      layer = static_cast<Layer>(k);
      header = true;
    }
    if (header) continue;
    if (!layer) {
      problem(0, line_number, "expected a layer header [text], [fg] or [bg]");
      continue;
    }
    auto& rows = layers[static_cast<std::size_t>(*layer)];
    const int row = static_cast<int>(rows.size()) + 1;
    const auto decoded = DecodeUtf8(line);
    if (!decoded) {
      problem(row, line_number, "not valid UTF-8");
      continue;
    }
    SourceRow r;
    r.line = line_number;
    const std::u32string& cps = *decoded;
    if (cps.front() == U'~' && cps.size() <= 2) {
      r.empty = true;
      if (cps.size() == 2) {
        if (*layer == Layer::kText) {
          problem(row, line_number, "a row without cells in [text] is a lone ~");
          continue;
        }
        r.setting = static_cast<char>(cps[1] < 128 ? cps[1] : '?');
      }
    } else if (cps.size() >= 2 && cps.front() == U'|' && cps.back() == U'|') {
      r.cells = cps.substr(1, cps.size() - 2);
      if (r.cells.empty()) {
        problem(row, line_number, "a row without cells is written ~, not ||");
        continue;
      }
    } else {
      problem(row, line_number, "expected a row |...| or ~");
      continue;
    }
    rows.push_back(std::move(r));
  }
  for (std::size_t k = 0; k < kLayerNames.size(); ++k)
    if (!seen[k]) problem(0, 0, "the layer " + std::string(kLayerNames[k]) + " is missing");
  if (!result.problems.empty()) return result;

  const auto& text = layers[0];
  const auto& fg = layers[1];
  const auto& bg = layers[2];
  if (fg.size() != text.size() || bg.size() != text.size()) {
    problem(0, 0,
            "the layers differ in rows: [text] " + std::to_string(text.size()) + ", [fg] " +
                std::to_string(fg.size()) + ", [bg] " + std::to_string(bg.size()));
    return result;
  }

  const auto& glyphs = GlyphBytes();
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int row = static_cast<int>(i) + 1;
    ScreenRow out;
    out.line = text[i].line;
    if (text[i].empty || fg[i].empty || bg[i].empty) {
      if (!(text[i].empty && fg[i].empty && bg[i].empty)) {
        problem(row, text[i].line, "a row without cells must be ~ in all three layers");
        continue;
      }
      if (fg[i].setting) {
        const int v = DigitValue(static_cast<char32_t>(*fg[i].setting));
        if (v < 0)
          problem(row, fg[i].line, "[fg] wants a hex digit after ~");
        else
          out.set_foreground = static_cast<std::uint8_t>(v);
      }
      if (bg[i].setting) {
        const int v = DigitValue(static_cast<char32_t>(*bg[i].setting));
        if (v < 0 || v > 7)
          problem(row, bg[i].line, "[bg] wants a digit 0-7 after ~");
        else
          out.set_background = static_cast<std::uint8_t>(v);
      }
      result.screen.rows.push_back(std::move(out));
      continue;
    }
    const std::size_t n = text[i].cells.size();
    if (fg[i].cells.size() != n || bg[i].cells.size() != n) {
      problem(row, text[i].line,
              "the layers differ in cells: [text] " + std::to_string(n) + ", [fg] " +
                  std::to_string(fg[i].cells.size()) + ", [bg] " +
                  std::to_string(bg[i].cells.size()));
      continue;
    }
    for (std::size_t c = 0; c < n; ++c) {
      const std::string where = "column " + std::to_string(c + 1);
      const auto glyph = glyphs.find(text[i].cells[c]);
      const int f = DigitValue(fg[i].cells[c]);
      const int b = DigitValue(bg[i].cells[c]);
      if (glyph == glyphs.end()) {
        problem(row, text[i].line, where + ": the glyph is not in code page 437");
      } else if (f < 0) {
        problem(row, fg[i].line, where + ": [fg] wants a hex digit 0-F");
      } else if (b < 0 || b > 7) {
        problem(row, bg[i].line, where + ": [bg] wants a digit 0-7");
      } else {
        out.cells.push_back({glyph->second, static_cast<std::uint8_t>(b << 4 | f)});
        continue;
      }
      break;
    }
    result.screen.rows.push_back(std::move(out));
  }
  return result;
}

}  // namespace crunch
