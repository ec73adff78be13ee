#pragma once
// A menu radio group of an auxiliary window over one field of its kept state: the items in order,
// each a command with the value it stands for. At construction the item of the field's
// value is checked; a field holding none of the values gets the group's default.
// GUI thread only.

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "platform/gui/MenuRadioGroup.h"

namespace kv {

class SettingsRadioGroup {
public:
    struct Choice {
        int command;
        int32_t value;
    };

    SettingsRadioGroup(Menu* menu, int32_t& field, std::initializer_list<Choice> choices, int32_t defaultValue)
        : field_(field), choices_(choices) {
        std::vector<int> commands;
        for (const Choice& c : choices_) commands.push_back(c.command);
        group_.fill(menu, commands);
        int32_t value = field_;
        if (commandFor(value) == 0) {
            value = defaultValue;
            field_ = value;
        }
        group_.mark(commandFor(value));
    }

    bool owns(int command) const { return valueFor(command).first; }

    // A command of the group: stores its value and moves the mark. False for a command
    // that is not the group's.
    bool choose(int command) {
        const auto [found, value] = valueFor(command);
        if (!found) return false;
        field_ = value;
        group_.mark(command);
        return true;
    }

private:
    int commandFor(int32_t value) const {
        for (const Choice& c : choices_)
            if (c.value == value) return c.command;
        return 0;
    }
    std::pair<bool, int32_t> valueFor(int command) const {
        for (const Choice& c : choices_)
            if (c.command == command) return {true, c.value};
        return {false, 0};
    }

    int32_t& field_;
    std::vector<Choice> choices_;
    MenuRadioGroup group_;
};

// The colour groups of the waterfalls and the oscilloscope (colour value per item, default
// 0) and the time span groups of the level trace and the waterfall (seconds, default 5).
SettingsRadioGroup colourGroup(Menu* menu, int32_t& field);
SettingsRadioGroup timeSpanGroup(Menu* menu, int32_t& field);

} // namespace kv
