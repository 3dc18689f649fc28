#pragma once
// The signal sets of platform/host/signals.h as the POSIX system takes them, for
// the backends that install handlers of their own (the terminal session) or
// start processes.

#include <signal.h>

#include "platform/host/signals.h"

namespace platform {

sigset_t SignalSetOf(SignalGroup group);
// The set of one signal (async-signal-safe).
sigset_t SignalSetOnly(int signal_number);

}  // namespace platform
