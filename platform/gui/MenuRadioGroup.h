#pragma once
// A group of check-marked menu items: the menu and its items in a fixed order, each item
// a {menu, command} pair. The program sets the marks; at most one item of a group is
// meant to be checked.

#include <initializer_list>
#include <vector>

#include "platform/gui/Menu.h"

namespace kv {

class MenuRadioGroup {
public:
    struct Item {
        Menu* menu;
        int command;
    };

    MenuRadioGroup() = default;
    MenuRadioGroup(Menu* menu, std::initializer_list<int> commands) { fill(menu, commands); }

    template <class Commands>
    void fill(Menu* menu, const Commands& commands) {
        menu_ = menu;
        items_.clear();
        for (int command : commands) items_.push_back({menu, command});
    }
    void fill(Menu* menu, std::initializer_list<int> commands) {
        fill<std::initializer_list<int>>(menu, commands);
    }

    // Unchecks every item, in order.
    void uncheckAll() {
        for (const Item& item : items_)
            if (item.menu) item.menu->check(item.command, false);
    }
    // Checks one item (the others keep their marks).
    void check(int command) {
        if (menu_) menu_->check(command, true);
    }
    // Unchecks every item, then checks `command`.
    void mark(int command) {
        uncheckAll();
        check(command);
    }

    const std::vector<Item>& items() const { return items_; }
    Menu* menu() const { return menu_; }

private:
    Menu* menu_ = nullptr;
    std::vector<Item> items_;
};

} // namespace kv
