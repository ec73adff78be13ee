#pragma once
// The hints the front panel shows for the control under the mouse pointer: one line each,
// what the control does and, where there is one, its keyboard way.

#include <string_view>

#include "panel/PanelGeometry.h"

namespace kv {

// The hint for the point `p` of a panel laid out as `layout`; empty where no control is.
std::string_view panelToolTip(const PanelLayout& layout, Point p);

} // namespace kv
