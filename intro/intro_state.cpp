/*
 * Binds the PC, the shipped logo and the message; all else keeps its defaults.
 */
#include "intro/intro_state.h"

#include "intro/logo.h"
#include "intro/scroll_message.h"

namespace intro {

Intro::Intro(platform::VgaPc& pc_)
    : pc(pc_),
      LogoBitmap(intro::ShippedLogoBitmap()),
      ScrollMessage(intro::ShippedScrollMessage()) {}

}  // namespace intro
