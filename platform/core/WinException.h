#pragma once
// Thrown by value when a window, window class, device or dialog cannot be created; caught
// by reference and shown in a message box ("%s, Error %d").

#include <cstdint>

namespace kv {

struct WinException {
    int32_t code;         // as a rule errno (or the library's error code) at the failure
    const char* message;  // a constant text, e.g. "RegisterClassEx"
};

} // namespace kv
