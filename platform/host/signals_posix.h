#pragma once
// The signal sets of platform/host/signals.h as the POSIX system takes them,
// and the dispositions of the backends that install handlers of their own
// (the terminal session), set here so that every sigaction of the program is
// in this module.

#include <signal.h>

#include "platform/host/signals.h"

namespace platform {

sigset_t SignalSetOf(SignalGroup group);
// The set of one signal (async-signal-safe).
sigset_t SignalSetOnly(int signal_number);

using SignalHandler = void (*)(int);

// Makes `handler` (a function, SIG_DFL or SIG_IGN) the action of
// `signal_number`, with the signals of `held` held back while it runs and
// `flags` (SA_RESTART, SA_RESETHAND, ...); the action before goes to
// *previous when it is not null. Async-signal-safe.
void SetSignalAction(int signal_number, SignalHandler handler,
                     SignalGroup held = SignalGroup::kNone, int flags = 0,
                     struct sigaction* previous = nullptr);
// Puts back an action that SetSignalAction kept.
void RestoreSignalAction(int signal_number, const struct sigaction& previous);
// Whether `signal_number` has its default action (no handler, not ignored).
bool HasDefaultAction(int signal_number);

}  // namespace platform
