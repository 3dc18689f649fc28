// page_tables_tool: writes what a program's web page takes from the
// program's tables, as a script that the program's module carries before
// its own code:
//
//   page_tables_tool intro|appform OUT.js
//
// defines NuxPcKeys = {scanCodes, extendedCodes, controlCharacters}, each
// an object from the browser's name of a key to its code
// (platform/web/page_key_codes.h), and NuxPageOptions, the options of the
// program's page command line in order, each {name, value} (without the
// dashes; value: whether it takes one). They are names of the module's own
// scope, which hands them over with its factory (cmake/NuxWeb.cmake).

#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "appform/options.h"
#include "intro/options.h"
#include "platform/web/page_key_codes.h"

namespace {

// `name`: {key: code, ...} for the entries `code` gives a code (0: none).
template <class Entry, class Code>
std::string Table(std::string_view name, std::span<const Entry> entries, Code code) {
  std::string text = "  " + std::string(name) + ": {";
  for (const Entry& entry : entries) {
    if (const int value = code(entry); value != 0)
      text += "\n    " + std::string(entry.name) + ": " + std::to_string(value) + ",";
  }
  return text + "\n  },\n";
}

std::string KeyCodes() {
  using platform::PageKey;
  return "const NuxPcKeys = Object.freeze({\n" +
         Table<PageKey>("scanCodes", platform::kPageKeys,
                        [](const PageKey& k) {
                          return (k.tables & platform::kByPlace) != 0 ? platform::CodeOf(k.key) : 0;
                        }) +
         Table<PageKey>("extendedCodes", platform::kPageKeys,
                        [](const PageKey& k) {
                          return (k.tables & platform::kWithoutCharacter) != 0
                                     ? platform::ExtendedCode(k.key)
                                     : 0;
                        }) +
         Table<platform::PageCharacter>("controlCharacters", platform::kControlKeys,
                                        [](const platform::PageCharacter& k) { return k.code; }) +
         "});\n";
}

std::string PageOptions(const std::vector<platform::OptionSpec>& options) {
  std::string text = "const NuxPageOptions = Object.freeze([\n";
  for (const platform::OptionSpec& option : options) {
    text += "  { name: '" + std::string(option.name.substr(2)) +
            "', value: " + (option.value_name.empty() ? "false" : "true") + " },\n";
  }
  return text + "]);\n";
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view program = argc == 3 ? argv[1] : "";
  if (program != "intro" && program != "appform") {
    std::fputs("usage: page_tables_tool intro|appform OUT.js\n", stderr);
    return 2;
  }
  const std::string script =
      "// Made by the build (tools/page_tables) from the " + std::string(program) + "'s tables.\n" +
      KeyCodes() +
      PageOptions(program == "intro" ? platform::CommandLineOptions(intro::kPageCommandLine)
                                     : platform::CommandLineOptions(appform::kPageCommandLine));
  std::FILE* out = std::fopen(argv[2], "wb");
  if (out == nullptr || std::fwrite(script.data(), 1, script.size(), out) != script.size() ||
      std::fclose(out) != 0) {
    std::perror(argv[2]);
    return 1;
  }
  return 0;
}
