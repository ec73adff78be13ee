#pragma once
// SIGINT and SIGTERM as a request to close: the signal is noted by an async-signal-safe
// handler; on the GUI thread every nested loop (message box, file chooser, modal dialog) is
// then ended as cancelled, and `onSignal` runs at a later turn of the message loop once
// none is open.

#include <functional>

namespace kv {

// Installs the handlers (once per process; a later call replaces `onSignal`).
void closeOnTerminationSignals(std::function<void()> onSignal);

} // namespace kv
