#pragma once
// Window classes: a name that windows are created by, with the class menu and the
// background that erasing fills with. Registration is per process.

#include "platform/gui/GdiObjects.h"
#include "platform/gui/MenuTemplate.h"

#include <string>
#include <string_view>

namespace kv {

struct WindowClass {
    std::string name;
    const MenuTemplate* menu = nullptr;  // nullptr: windows of the class have no menu bar
    Color background = kWindowColor;
};

// False (errno EEXIST) when a class of that name is registered already.
bool registerWindowClass(const WindowClass& windowClass);
// False (errno ENOENT) when no class of that name is registered.
bool unregisterWindowClass(std::string_view name);
// A copy of the registered class, or nullptr.
const WindowClass* findWindowClass(std::string_view name);

} // namespace kv
