#include "platform/web/page_exit.h"

#include <cstdlib>

namespace platform {

// exit() rather than a return from main: after the program has slept once,
// main's return value no longer reaches the page.
void ExitPage(int code) { std::exit(code); }

}  // namespace platform
