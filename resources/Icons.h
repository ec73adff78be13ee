#pragma once
// The icon resources of the program's windows.

#include "platform/gui/IconTemplate.h"

#include <string_view>

namespace kv {

// The icon resource of that name, compared without regard to case; nullptr if none.
const IconTemplate* findIconResource(std::string_view name);

} // namespace kv
