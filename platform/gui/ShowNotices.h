#pragma once
// The message boxes that an operation of a lower layer asked for, shown by the
// application at the moment it gets the operation's outcome.

#include "platform/core/Outcome.h"

namespace kv {

class Window;

// Shows the boxes one after the other, each with an OK button (and the warning icon where
// the notice asks for it): owned by `owner` unless the notice wants a box of its own.
// GUI thread.
void showNotices(const Window* owner, const Outcome& outcome);

} // namespace kv
