#pragma once
// SIGINT and SIGTERM as a request to close: the signal is noted by an async-signal-safe
// handler; on the GUI thread every open message box is then answered as cancelled, and
// `onSignal` runs at the next turn of the message loop once no box is open.

#include <functional>

namespace kv {

// Installs the handlers (once per process; a later call replaces `onSignal`).
void closeOnTerminationSignals(std::function<void()> onSignal);

} // namespace kv
