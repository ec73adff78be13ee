#pragma once
// The two services of the window layer (platform/gui) that the dialog layer needs and that
// have no public header there: the Qt widget behind a Window, to own dialogs and place
// them, and the mapping of a key press to its virtual-key code. Both are defined in
// platform/gui/Window.cpp.

class QWidget;

namespace kv {
class Window;
namespace detail {
QWidget* topWidgetOf(const Window* window);
int virtualKeyFor(int qtKey, bool keypad);
} // namespace detail
} // namespace kv
