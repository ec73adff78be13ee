#pragma once
// Virtual-key codes as the key handlers receive them.

namespace kv {

enum VirtualKey : int {
    VK_BACK = 0x08,
    VK_TAB = 0x09,
    VK_RETURN = 0x0D,  // Enter, on the main keyboard and on the keypad
    VK_SHIFT = 0x10,
    VK_CONTROL = 0x11,
    VK_MENU = 0x12,    // Alt
    VK_ESCAPE = 0x1B,
    VK_SPACE = 0x20,
    VK_PRIOR = 0x21,
    VK_NEXT = 0x22,
    VK_END = 0x23,
    VK_HOME = 0x24,
    VK_LEFT = 0x25,
    VK_UP = 0x26,
    VK_RIGHT = 0x27,
    VK_DOWN = 0x28,
    VK_INSERT = 0x2D,
    VK_DELETE = 0x2E,
    VK_0 = 0x30,        // main keyboard digits 0x30 to 0x39
    VK_9 = 0x39,
    VK_A = 0x41,        // letters 0x41 to 0x5A
    VK_Z = 0x5A,
    VK_NUMPAD0 = 0x60,  // keypad digits 0x60 to 0x69
    VK_NUMPAD9 = 0x69,
    VK_MULTIPLY = 0x6A,
    VK_ADD = 0x6B,
    VK_SUBTRACT = 0x6D,
    VK_DECIMAL = 0x6E,
    VK_DIVIDE = 0x6F,
    VK_F1 = 0x70,       // function keys 0x70 to 0x7B
    VK_F10 = 0x79,
    VK_F12 = 0x7B,
};

} // namespace kv
