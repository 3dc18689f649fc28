#pragma once
// The one escaper of text bound for a terminal: messages show file names,
// options the user typed and libraries' error texts, and no byte of them may
// reach the terminal as a control character.

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// The length of the printable character at the start of `text`: 1 for
// printable ASCII, the sequence's length for well-formed UTF-8 of U+00A0 and
// up; 0 for anything else (controls, C1 controls, bytes that are not UTF-8,
// a cut sequence).
std::size_t PrintableCharacterLength(std::string_view text);

// `text` with every byte that is not part of a printable character written as
// \xNN (lower-case hex). With `backslash_quotes`, `"` and `\` get a backslash
// before them, for text shown inside double quotes. Past `most_shown` bytes the
// rest is left out and "..." ends the text.
std::string Printable(std::string_view text, bool backslash_quotes = false,
                      std::size_t most_shown = std::string_view::npos);

}  // namespace platform
