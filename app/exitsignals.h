#pragma once

#include <functional>

// SIGTERM, SIGHUP and SIGINT (what a logout, a shutdown or Ctrl+C in a
// terminal sends) no longer end the process at once: each one calls
// onSignal from the event loop, on the user-interface thread. The handler
// itself only writes a byte to a pipe; a second signal while the first is
// being handled is folded into it.
void installExitSignals(std::function<void()> onSignal);
