#pragma once
// The two services of the window layer that the dialog layer needs beyond the public
// window API: the Qt widget behind a Window (to own dialogs and place them), and the
// mapping of a key press to its virtual-key code. Both live with the window internals.

#include "platform/gui/detail/WindowImpl.h"
