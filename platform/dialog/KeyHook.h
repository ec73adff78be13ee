#pragma once
// Key hooks: functions that see every key press the GUI thread takes from the window
// system, whichever of the program's windows or dialogs has the focus, before that window
// gets it. A modeless dialog uses one to answer keys such as Enter and Escape wherever the
// user presses them. Keys handed to a window directly (Window::sendKey, Window::postKey)
// do not pass the hooks. GUI thread only.

#include <functional>

namespace kv {

// Returns true when it has used the key up: then neither later hooks nor the focused
// window see it.
using KeyHook = std::function<bool(int virtualKey)>;
using KeyHookId = int;
inline constexpr KeyHookId kNoKeyHook = 0;

// The newest hook runs first.
KeyHookId installKeyHook(KeyHook hook);
// Harmless for an id already removed and for kNoKeyHook.
void removeKeyHook(KeyHookId id);

// Delivers a press and release of `virtualKey` as the keyboard does: through the hooks to
// the focused control of the window that has the focus (or of the active window). False
// when no window of the program can take keys, or the key has no equivalent here.
bool pressKey(int virtualKey);

} // namespace kv
