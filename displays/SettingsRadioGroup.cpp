/*
 * Builds the menu groups shared by several displays; the caller's field is held by reference and
 * must outlive the group.
 */
#include "displays/SettingsRadioGroup.h"

#include "resources/Commands.h"

namespace kv {

// Values do not follow menu order: white comes first but stores 6, and the default 0 is blue.
SettingsRadioGroup colourGroup(Menu* menu, int32_t& field) {
    using namespace command;
    return SettingsRadioGroup(menu, field,
                              {{kColourWhite, 6}, {kColourBlue, 0}, {kColourRed, 1}, {kColourGreen, 2},
                               {kColourYellow, 3}, {kColourRainbow1, 4}, {kColourRainbow2, 5}},
                              0);
}

SettingsRadioGroup timeSpanGroup(Menu* menu, int32_t& field) {
    using namespace command;
    return SettingsRadioGroup(menu, field, {{kTimeSpan5s, 5}, {kTimeSpan15s, 15}, {kTimeSpan30s, 30}, {kTimeSpan60s, 60}},
                              5);
}

} // namespace kv
