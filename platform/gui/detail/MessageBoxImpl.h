#pragma once
// The message box shown over an owner that another part of the platform layer finds (a
// dialog's widget), with the responder, the command-line fallback and the hop to the GUI
// thread of messageBox().

#include <functional>

#include "platform/gui/MessageBox.h"

class QWidget;

namespace kv::detail {

// `ownerWidget` runs on the GUI thread; nullptr: no owner.
int showMessageBox(const MessageBoxRequest& request, std::function<QWidget*()> ownerWidget);

} // namespace kv::detail
