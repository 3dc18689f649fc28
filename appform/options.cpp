/*
 * Holds the tables from which the shared command-line code reads appform's options and prints its
 * help, one set for the native program and one for the web page. An entry pairs an option's name
 * and help with a small function that stores its value in the options struct. The two program
 * descriptions at the end tie these tables together.
 */
#include "appform/options.h"

#include <string>
#include <string_view>

#include "platform/text_pc/text_screenshot.h"

namespace appform {
namespace {

constexpr platform::OptionEntry<Options> kOwn[] = {
    {{{"--colors", 0, "MODE"},
      platform::OneOf(platform::kColourModeNames),
      platform::HelpSection::kRun,
      "Colour mode of the terminal: direct (24-bit), 256 (the 256-colour palette) or 16 (the "
      "ANSI colours); by default chosen from COLORTERM and TERM."},
     [](Options& o, const platform::OptionValue& v) {
       // Left unset when the option is not given, which lets Main fall back on the terminal's
       // default mode through value_or.
       o.colours = platform::ParseColourMode(v.text);
     }},
};

constexpr platform::HelpNote kNotes[] = {
    {"--headless",
     "The answers come from standard input, one a line, and the same NuX.App is written in "
     "milliseconds."},
    {"--screenshot", "By default the last screen shown."},
    {"--screenshot-at", "From about 7.1 the first question stands, when answers are typed ahead."},
    {"--window",
     "The screen is drawn as a VGA monitor showed text mode, 720x400 pixels shown 4:3. Any window "
     "option opens the window; closing it ends the form as Ctrl+C does."},
};

// The page takes this one shared option by name; its own table adds --answers but not --colors,
// though PageOptions inherits the colours field.
constexpr std::string_view kPageShared[] = {"--headless"};
constexpr platform::OptionEntry<PageOptions> kPageOwn[] = {
    {{{"--answers", 0, {}}},
     [](PageOptions& o, const platform::OptionValue&) { o.answers_from_page = true; }},
};
// Stops the build if the two scale limits ever drift apart.
static_assert(platform::kMaxScreenshotScale == platform::kMaxPictureScale);

}  // namespace

// The extern declaration in the header gives this constant external linkage; constexpr alone would
// keep it private to this source file. The sizes in the help agree with each other: 720N x 540N
// with N = 2 is the video's 1440x1080.
constexpr platform::HostProgram<Options> kCommandLine{
    .help = {.name = "appform",
             .about = "The NuX membership application form, in 80x25 colour text mode, in this "
                      "terminal. Answer the questions in the bouncing bars (Enter ends an answer, "
                      "Backspace erases); the answers are written to NuX.App in the current "
                      "directory, as code page 437 text. When standard input is not a terminal, "
                      "it is read as one answer a line.",
             .notes = kNotes,
             .frame = "720x400",
             .scaled = "720N x 540N",
             .square_window = "960x533",
             .video = "1440x1080",
             .crt_sizes = "a window of 1067x800 and up, --screenshot-scale 2 and up, and the video",
             .closing = "Exit status: 0 when NuX.App was written, 1 when it or the screenshot "
                        "could not be (the reason is on standard error), 2 for a bad command "
                        "line or a terminal smaller than 80x25, 128+N when ended by signal N (130 "
                        "for Ctrl+C).\n"},
    .own = kOwn,
};

constexpr platform::HostProgram<PageOptions> kPageCommandLine{
    .help = {.name = "appform"}, .own = kPageOwn, .shared = kPageShared};

}  // namespace appform
