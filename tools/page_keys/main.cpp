// page_keys_tool: writes the pages' key codes (platform/web/page_key_codes.h) as
// a script, which each program module carries before its own code:
//
//   page_keys_tool OUT.js
//
// defines globalThis.NuxPcKeys = {scanCodes, extendedCodes, controlCharacters},
// each an object from the browser's name of a key to its code.

#include <cstdio>
#include <span>
#include <string>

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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: page_keys_tool OUT.js\n", stderr);
    return 2;
  }
  const std::string script =
      "// Made by the build (tools/page_keys) from platform/web/page_key_codes.h.\n"
      "globalThis.NuxPcKeys = Object.freeze({\n" +
      Table<platform::PageKey>(
          "scanCodes", platform::kPageKeys,
          [](const platform::PageKey& k) {
            return (k.tables & platform::kByPlace) != 0 ? platform::CodeOf(k.key) : 0;
          }) +
      Table<platform::PageKey>("extendedCodes", platform::kPageKeys,
                               [](const platform::PageKey& k) {
                                 return (k.tables & platform::kWithoutCharacter) != 0
                                            ? platform::ExtendedCode(k.key)
                                            : 0;
                               }) +
      Table<platform::PageCharacter>("controlCharacters", platform::kControlKeys,
                                     [](const platform::PageCharacter& k) { return k.code; }) +
      "});\n";
  std::FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr || std::fwrite(script.data(), 1, script.size(), out) != script.size() ||
      std::fclose(out) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
