#pragma once
// Queues a call to run on the GUI thread: the one way the platform layer hands work from any
// thread to the GUI thread's event loop.
//
// The call travels in an event of ours, posted to a receiver that lives on the GUI thread.
// Qt's event queue orders the post before the delivery under its own locks; those sit in
// Qt's uninstrumented libraries, where ThreadSanitizer cannot see them, so in a
// ThreadSanitizer build the post releases, and the delivery acquires, a token of ours once
// the event is complete: the sanitizer then sees the order the queue guarantees.

#include <functional>

namespace kv::detail {

// Runs `call` on the GUI thread once the events queued before it are handled; false when
// there is no application. Never waits.
bool queueOnGuiThread(std::function<void()> call);

} // namespace kv::detail
