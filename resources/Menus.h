#pragma once
// The menu resources of the program's windows.

#include "platform/gui/MenuTemplate.h"

#include <string_view>

namespace kv {

// The main window's menu bar.
extern const MenuTemplate kKalvendorMenu;

// The auxiliary windows' class menus (AuxMenus.cpp).
extern const MenuTemplate kSignalLevelTraceMenu;  // "SIGNALLEVELTRACE"
extern const MenuTemplate kWaterfallMenu;         // "WATERFALL"
extern const MenuTemplate kWaterfallNbMenu;       // "WATERFALLNB"
extern const MenuTemplate kTimeScopeMenu;         // "TIMESCOPECHOP": the oscilloscope's colours

// The menu resource of that name, compared without regard to case; nullptr if none.
const MenuTemplate* findMenuResource(std::string_view name);

} // namespace kv
