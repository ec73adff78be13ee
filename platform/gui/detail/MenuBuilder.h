#pragma once
// Builds a Menu on a main window's menu bar from a MenuTemplate.

#include "platform/gui/Menu.h"
#include "platform/gui/Window.h"

#include <memory>

class QMainWindow;

namespace kv::detail {

std::unique_ptr<Menu> buildMenu(const MenuTemplate& menu, QMainWindow* top, WindowHandle window);

} // namespace kv::detail
