#include "platform/web/page_exit.h"

#include <emscripten.h>

#include <cstdlib>

namespace platform {

// exit() rather than a return from main: after the program has slept once,
// main's return value no longer reaches the page. And from a timer's turn:
// the runtime ends by throwing, which a timer's turn catches, while a
// program resumed by a promise (a key, an animation frame) would leave it
// uncaught on the page's console.
void ExitPage(int code) {
  emscripten_sleep(0);
  std::exit(code);
}

}  // namespace platform
