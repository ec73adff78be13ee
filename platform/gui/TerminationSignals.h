#pragma once
// SIGINT and SIGTERM as a request to close: the signal is noted by an async-signal-safe
// handler and `onSignal` runs on the GUI thread at the next turn of the message loop.

#include <functional>

namespace kv {

// Installs the handlers (once per process; a later call replaces `onSignal`).
void closeOnTerminationSignals(std::function<void()> onSignal);

} // namespace kv
