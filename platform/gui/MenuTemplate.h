#pragma once
// Menu resources as data: a menu bar of popups, each a list of items. The tables live in
// resources/; Menu builds a window's menu bar from one.

#include <span>

namespace kv {

struct MenuItemTemplate {
    int command = 0;             // the identifier the window's command handler receives
    const char* text = nullptr;  // "&" marks the access key; nullptr: a separator
    const char* tip = nullptr;   // the hint shown while the pointer rests on the item
};

inline constexpr MenuItemTemplate kMenuSeparator{};

struct PopupTemplate {
    const char* text;
    std::span<const MenuItemTemplate> items;
    // This popup and every later one sit at the right-hand end of the menu bar.
    bool rightJustify = false;
    const char* tip = nullptr;  // the hint shown while the pointer rests on the title
};

struct MenuTemplate {
    const char* name;  // resource names compare without regard to case
    std::span<const PopupTemplate> popups;
};

} // namespace kv
