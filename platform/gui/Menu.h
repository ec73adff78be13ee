#pragma once
// A window's menu bar, built from a MenuTemplate. Items are addressed by command
// identifier; when two items share one, the first in menu order is meant. Choosing an
// item posts its command to the window. Check marks are marks the program sets: choosing
// an item never toggles its own mark.

#include "platform/gui/MenuTemplate.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

namespace detail {
struct MenuImpl;
}

struct MenuItemState {
    int command = 0;
    std::string text;  // empty for a separator
    bool separator = false;
    bool checked = false;
    bool enabled = true;
    std::string toolTip;  // empty when the item has none
};

class Menu {
public:
    ~Menu();
    Menu(const Menu&) = delete;
    Menu& operator=(const Menu&) = delete;

    // Each returns false when no item has the command.
    bool check(int command, bool checked);
    bool enable(int command, bool enabled);
    bool setText(int command, std::string_view text);

    bool contains(int command) const;
    bool isChecked(int command) const;
    bool isEnabled(int command) const;
    std::string text(int command) const;

    // The structure as built, for inspection.
    int popupCount() const;
    std::string popupText(int popup) const;
    std::string popupToolTip(int popup) const;  // empty when the popup has none
    bool isRightJustified(int popup) const;
    std::vector<MenuItemState> popupItems(int popup) const;

    // Chooses the item as the user would (a disabled item does nothing).
    bool choose(int command);

private:
    friend struct detail::MenuImpl;
    explicit Menu(std::unique_ptr<detail::MenuImpl> impl);
    std::unique_ptr<detail::MenuImpl> impl_;
};

} // namespace kv
