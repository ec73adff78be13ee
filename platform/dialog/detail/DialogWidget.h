#pragma once
// The Qt widget behind a Dialog, for the pieces of the dialog layer that place their own
// windows over it (the file dialog). Null while the dialog does not exist.

class QWidget;

namespace kv {
class Dialog;
namespace detail {
QWidget* dialogWidget(const Dialog& dialog);
}
} // namespace kv
