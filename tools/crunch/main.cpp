// crunch: turns the layered source of a screen into its crunched stream as
// C++ source, and fails when the screen breaks its layout.
//
//   crunch --screen InfoScreen --source info.screen --output info_screen.cpp
//   crunch --screen InfoScreen --source info.screen --preview

#include <CLI/CLI.hpp>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "tools/crunch/screen.h"

namespace {

int Report(const std::string& file, const crunch::Screen& screen,
           const std::vector<crunch::Problem>& problems) {
  for (const crunch::Problem& p : problems) {
    int line = p.line;
    if (line == 0 && p.row > 0 && p.row <= static_cast<int>(screen.rows.size()))
      line = screen.rows[static_cast<std::size_t>(p.row - 1)].line;
    std::cerr << file;
    if (line > 0) std::cerr << ":" << line;
    std::cerr << ": ";
    if (p.row > 0) std::cerr << "row " << p.row << ": ";
    std::cerr << p.message << "\n";
  }
  return problems.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Encodes a text-mode screen into the crunched format."};
  std::string screen_name, source_path, output_path;
  bool preview = false;
  app.add_option("--screen", screen_name, "InfoScreen, LogoScreen or ClosingScreen")->required();
  app.add_option("--source", source_path, "the layered source of the screen")->required();
  app.add_option("--output", output_path, "the C++ file to write");
  app.add_flag("--preview", preview, "draw the encoded screen on the terminal");
  CLI11_PARSE(app, argc, argv);

  const crunch::Layout* layout = crunch::FindLayout(screen_name);
  if (!layout) {
    std::cerr << "crunch: no screen named " << screen_name << "\n";
    return 1;
  }
  std::ifstream in(source_path, std::ios::binary);
  if (!in) {
    std::cerr << source_path << ": cannot be read\n";
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();

  const crunch::ParsedScreen parsed = crunch::ParseScreen(text.str());
  if (Report(source_path, parsed.screen, parsed.problems) != 0) return 1;
  const std::vector<std::uint8_t> stream = crunch::EncodeScreen(parsed.screen);
  if (Report(source_path, parsed.screen, crunch::CheckRoundTrip(parsed.screen, stream)) != 0)
    return 1;
  if (Report(source_path, parsed.screen, crunch::CheckLayout(*layout, stream)) != 0) return 1;

  if (preview) std::cout << crunch::RenderAnsi(stream) << std::flush;
  if (!output_path.empty()) {
    const std::string cpp = crunch::GenerateCpp(
        screen_name, std::filesystem::path(source_path).filename().string(), stream);
    std::ofstream out(output_path, std::ios::binary | std::ios::trunc);
    out << cpp;
    if (!out.flush()) {
      std::cerr << output_path << ": cannot be written\n";
      return 1;
    }
  }
  return 0;
}
