#pragma once
// What every build tool does with its source: read it, walk it line by line,
// and report each fault as "file:line: problem" (or "file:line:column:
// problem"), the form compilers and editors understand.

#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

// One line of a source without its line end (a trailing CR is dropped too).
struct SourceLine {
  int number = 0;  // 1-based
  std::string_view text;
};

// The lines of `text`, numbered from 1. A final line end starts no new line.
std::vector<SourceLine> SplitLines(std::string_view text);

// `text` without the blanks, tabs and CRs at its end.
std::string_view TrimRight(std::string_view text);

// A fault in a source. `line` 0: the file as a whole; `column` 0: the line as
// a whole.
struct Problem {
  int line = 0;
  int column = 0;
  std::string message;
};

// "file:line:column: message", leaving out the parts that are 0.
std::string FormatProblem(std::string_view file, const Problem& problem);

// Writes every problem on its own line; true when there were none.
bool ReportProblems(std::ostream& out, std::string_view file, std::span<const Problem> problems);

// The whole content of the file at `path`; nullopt, with a problem added,
// when it cannot be read.
std::optional<std::string> ReadSource(const std::string& path, std::vector<Problem>& problems);

}  // namespace tools
