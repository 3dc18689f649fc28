// crunch: turns the layered source of a screen into its crunched stream as
// C++ source, and fails when the screen breaks the layout its source states
// or holds text too faint to read.
//
//   crunch --screen InfoScreen --source info.screen --output info_screen.cpp
//   crunch --screen InfoScreen --source info.screen --preview
//   crunch --screen InfoScreen --source info.screen --preview-png info.png

#include <CLI/CLI.hpp>
#include <filesystem>
#include <iostream>

#include "tools/crunch/contrast.h"
#include "tools/crunch/preview.h"
#include "tools/crunch/screen.h"
#include "tools/support/generated.h"
#include "tools/support/source.h"

namespace {

// The problems as file:line: problems, each on the line of its row when it
// names no line of its own.
std::vector<tools::Problem> Located(const crunch::Screen& screen,
                                    const std::vector<crunch::Problem>& problems) {
  std::vector<tools::Problem> out;
  for (const crunch::Problem& p : problems) {
    int line = p.line;
    if (line == 0 && p.row > 0 && p.row <= static_cast<int>(screen.rows.size()))
      line = screen.rows[static_cast<std::size_t>(p.row - 1)].line;
    out.push_back({line, 0, (p.row > 0 ? "row " + std::to_string(p.row) + ": " : "") + p.message});
  }
  return out;
}

// The stream of a source that keeps every rule; nullopt, with the problems
// reported, otherwise.
std::optional<std::vector<std::uint8_t>> Crunch(const std::string& path) {
  std::vector<tools::Problem> unread;
  const std::optional<std::string> text = tools::ReadSource(path, unread);
  if (!tools::ReportProblems(std::cerr, path, unread)) return std::nullopt;

  crunch::ParsedScreen parsed = crunch::ParseScreen(*text);
  if (parsed.problems.empty() && !parsed.layout)
    parsed.problems.push_back({0, 0, "the [layout] section is missing"});
  auto report = [&](const std::vector<crunch::Problem>& problems) {
    return tools::ReportProblems(std::cerr, path, Located(parsed.screen, problems));
  };
  if (!report(parsed.problems)) return std::nullopt;
  if (!report(crunch::CheckContrast(parsed.screen))) return std::nullopt;
  std::vector<std::uint8_t> stream = crunch::EncodeScreen(parsed.screen);
  if (!report(crunch::CheckRoundTrip(parsed.screen, stream))) return std::nullopt;
  if (!report(crunch::CheckLayout(*parsed.layout, stream))) return std::nullopt;
  return stream;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Encodes a text-mode screen into the crunched format."};
  std::string screen_name, source_path, output_path;
  std::string preview_png;
  bool preview = false;
  app.add_option("--screen", screen_name, "the function that returns the image, e.g. InfoScreen")
      ->required();
  app.add_option("--source", source_path, "the layered source of the screen")->required();
  app.add_option("--output", output_path, "the C++ file to write");
  app.add_flag("--preview", preview, "draw the encoded screen on the terminal");
  app.add_option("--preview-png", preview_png, "draw the encoded screen as the VGA does, in a PNG");
  CLI11_PARSE(app, argc, argv);

  const std::optional<std::vector<std::uint8_t>> stream = Crunch(source_path);
  if (!stream) return 1;
  if (preview) std::cout << crunch::RenderAnsi(*stream) << std::flush;
  std::string error;
  if (!preview_png.empty() && !crunch::WritePreviewPng(preview_png, *stream, &error)) {
    std::cerr << "crunch: " << error << "\n";
    return 1;
  }
  if (!output_path.empty() &&
      !tools::WriteGenerated(
          output_path,
          crunch::GenerateCpp(screen_name, std::filesystem::path(source_path).filename().string(),
                              *stream),
          &error)) {
    std::cerr << "crunch: " << error << "\n";
    return 1;
  }
  return 0;
}
