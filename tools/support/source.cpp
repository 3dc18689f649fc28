/*
 * Reads a source file and turns the faults found in it into messages. ReadSource returns a string
 * that owns the text; the lines SplitLines makes are views into it, so it must outlive them. A
 * failed read joins the same list of problems that ReportProblems prints.
 */
#include "tools/support/source.h"

#include <fstream>
#include <ostream>
#include <sstream>

namespace tools {

std::vector<SourceLine> SplitLines(std::string_view text) {
  std::vector<SourceLine> lines;
  int number = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // Without a '\n', `end` is npos and end + 1 would wrap to 0: nothing would be removed and the
    // loop would not end.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back({++number, line});
  }
  return lines;
}

std::string_view TrimRight(std::string_view text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
    text.remove_suffix(1);
  return text;
}

std::string FormatProblem(std::string_view file, const Problem& problem) {
  // Appended piece by piece: GCC 12 at -O3 takes ":" + std::to_string(n)
  // for an overlapping copy inside libstdc++ (-Wrestrict).
  std::string out(file);
  // A column counts only with a line: {0, 5, "m"} gives "file: m".
  if (problem.line > 0) {
    out += ':';
    out += std::to_string(problem.line);
    if (problem.column > 0) {
      out += ':';
      out += std::to_string(problem.column);
    }
  }
  out += ": ";
  out += problem.message;
  return out;
}

bool ReportProblems(std::ostream& out, std::string_view file, std::span<const Problem> problems) {
  for (const Problem& p : problems) out << FormatProblem(file, p) << "\n";
  return problems.empty();
}

std::optional<std::string> ReadSource(const std::string& path, std::vector<Problem>& problems) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  if (in) text << in.rdbuf();
  // An empty file sets failbit on `text`, not on `in`, so it yields an empty string and no
  // problem.
  if (!in || in.bad()) {
    problems.push_back({0, 0, "cannot be read"});
    return std::nullopt;
  }
  return std::move(text).str();
}

}  // namespace tools
