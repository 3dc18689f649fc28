#pragma once
// How a program in a web page ends: the page is told the exit code (its
// body's data-state becomes "exited:<code>") and the runtime stops.

namespace platform {

[[noreturn]] void ExitPage(int code);

}  // namespace platform
