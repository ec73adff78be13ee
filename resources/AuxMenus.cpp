// The class menus of the auxiliary display windows. Item texts are shown as they stand
// here ("&" marks the access key; odd spacing and case are the program's own).

#include "resources/Commands.h"
#include "resources/Menus.h"

namespace kv {

namespace {

// Listed from wide to narrow, which is not the order of the identifiers: 30 Hz is 6953 but 10 Hz
// is 6952. An item's position therefore can't be used to work out its command.
constexpr MenuItemTemplate kVideoBandwidth[] = {
    {command::kVideoBandwidth30Hz, "30 Hz"},
    {command::kVideoBandwidth10Hz, "10 Hz"},
    {command::kVideoBandwidth3Hz, "3 Hz"},
    {command::kVideoBandwidth1Hz, "1Hz"},
};

// Used by both the level trace and the waterfall popups, so a change here alters both menus.
constexpr MenuItemTemplate kTimeSpan[] = {
    {command::kTimeSpan5s, "5 Sec"},
    {command::kTimeSpan15s, "15 Sec"},
    {command::kTimeSpan30s, "30 Sec"},
    {command::kTimeSpan60s, "60 sec"},
};

// The labels are rounded from the milliseconds in the command names: 128 ms reads 0.13 and 384 ms
// reads 0.38.
constexpr MenuItemTemplate kSwitchRate[] = {
    {command::kSwitchRate128ms, "0.13 Sec"},
    {command::kSwitchRate384ms, "&0.38 Sec"},
    {command::kSwitchRate1000ms, "&1.0  Sec"},
    {command::kSwitchRate3000ms, "&3.0 Sec"},
    {command::kSwitchRate10000ms, "10.0 Sec"},
};

constexpr MenuItemTemplate kLogRecorder[] = {
    {command::kLogStart, "&File record start"},
    {command::kLogStop, "&Stop  recording"},
};

constexpr MenuItemTemplate kColours[] = {
    {command::kColourWhite, "&White"},
    {command::kColourBlue, "&Blue"},
    {command::kColourRed, "&Red"},
    {command::kColourGreen, "&Green"},
    {command::kColourYellow, "&Yellow"},
    {command::kColourRainbow1, "Rainbow&1"},
    {command::kColourRainbow2, "Rainbow&2"},
};

constexpr PopupTemplate kSignalLevelTracePopups[] = {
    {"&Video BW", kVideoBandwidth},
    {"&Time span", kTimeSpan},
    {"&Switch rate", kSwitchRate},
    {"&Log", kLogRecorder},
};

constexpr PopupTemplate kWaterfallPopups[] = {
    {"&Time span", kTimeSpan},
    {"&Colour", kColours},
};

// One popup table serves two menus, WATERFALLNB and TIMESCOPECHOP.
constexpr PopupTemplate kColourPopups[] = {
    {"&Colour", kColours},
};

} // namespace

// Menus.cpp takes the addresses of these four menus for its name lookup, so they stand outside the
// unnamed namespace.
const MenuTemplate kSignalLevelTraceMenu{"SIGNALLEVELTRACE", kSignalLevelTracePopups};
const MenuTemplate kWaterfallMenu{"WATERFALL", kWaterfallPopups};
const MenuTemplate kWaterfallNbMenu{"WATERFALLNB", kColourPopups};
const MenuTemplate kTimeScopeMenu{"TIMESCOPECHOP", kColourPopups};

} // namespace kv
