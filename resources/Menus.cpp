/*
 * Defines the main window's menu and finds any of the program's five menus by name. The data is
 * built in layers: item tables pair a command with its text, a popup table gives each item table a
 * title, and a MenuTemplate names the whole. The auxiliary menus are defined in AuxMenus.cpp and
 * join the main one in kMenus, which findMenuResource searches.
 */
#include "resources/Menus.h"

#include "resources/Commands.h"
#include "resources/ResourceName.h"

namespace kv {

namespace {
// The main window's menu "KALVENDOR". Texts are shown as they stand here ("&" marks the
// access key; the spaces line the items up).
constexpr MenuItemTemplate kFile[] = {
    {command::kWavePlayer, "Wave &Player"},
    kMenuSeparator,
    {command::kIqRecording, "&Start Wave I/Q Recording"},
    kMenuSeparator,
    {command::kOutputRecording, "Start &Audio Out Recording"},
    kMenuSeparator,
    {command::kExit, "E&xit"},
};

// Grouped for the reader, not by number: the time oscilloscope's 6784 lies far from the 6200 to
// 6205 of its neighbours.
constexpr MenuItemTemplate kTools[] = {
    {command::kLevelTrace, "&Signal Level Trace"},
    {command::kWaterfall, "&Waterfall"},
    {command::kOutputWaterfall, "Waterfall &Output"},
    {command::kTimeScope, "&Time oscilloscope"},
    kMenuSeparator,
    {command::kReferenceInput, "Reference &Input"},
    {command::kReferenceOutput, "&Reference Output"},
    {command::kToolsOff, "&Off"},
};

constexpr MenuItemTemplate kMode[] = {
    {command::kIqStereo, "&I&Qstereo"},
    {command::kReal, "&Real"},
    {command::kUsbRx, "&USBrx"},
};

// The commands are consecutive but the widths are not, so an offset can't be turned into kHz by
// adding 1 beyond 6 kHz. Offset 6 is 6507 and means 8 kHz, offset 7 is 6508 and means 12 kHz, and
// offset 9 is 6510, the kBandwidthLast of Commands.h.
constexpr MenuItemTemplate kBandwidth[] = {
    {command::kBandwidthFirst, "&1  kHz"},
    {command::kBandwidthFirst + 1, "&2  kHz"},
    {command::kBandwidthFirst + 2, "&3  kHz"},
    {command::kBandwidthFirst + 3, "&4  kHz"},
    {command::kBandwidthFirst + 4, "&5  kHz"},
    {command::kBandwidthFirst + 5, "&6  kHz"},
    {command::kBandwidthFirst + 6, "&8  kHz"},
    {command::kBandwidthFirst + 7, "&12 kHz"},
    {command::kBandwidthFirst + 8, "20 kHz"},
    {command::kBandwidthFirst + 9, "24 kHz"},
};

// The title item uses kMenuTitle, as the noise blanker's does, so that command alone doesn't tell
// which menu it came from.
constexpr MenuItemTemplate kAgc[] = {
    {command::kMenuTitle, "Automatic Gain Control"},
    kMenuSeparator,
    {command::kAgcNormal, "&Normal"},
    {command::kAgcFast, "&Fast"},
    {command::kAgcSlow, "&Slow"},
    {command::kAgcOff, "&Off"},
};

constexpr MenuItemTemplate kNoiseBlanker[] = {
    {command::kMenuTitle, "Noise Blanker"},
    kMenuSeparator,
    {command::kNoiseBlankerOn, "NB on"},
    {command::kNoiseBlankerOff, "NB off"},
};

// The first item looks like a title but has a command of its own, kAlignToStep. The eleven steps
// run from 1310 to 1320 in uneven sizes, so a step has to be looked up by offset: offset 4,
// command 1314, is 1 kHz and offset 5 is 3 kHz.
constexpr MenuItemTemplate kTuningStep[] = {
    {command::kAlignToStep, "Tuning Step"},
    kMenuSeparator,
    {command::kTuningStepFirst, " &10   Hz"},
    {command::kTuningStepFirst + 1, " &50   Hz"},
    {command::kTuningStepFirst + 2, " &100 Hz"},
    {command::kTuningStepFirst + 3, " &500 Hz"},
    {command::kTuningStepFirst + 4, " &1     kHz"},
    {command::kTuningStepFirst + 5, " &3     kHz"},
    {command::kTuningStepFirst + 6, " &5     kHz"},
    {command::kTuningStepFirst + 7, " &9     kHz"},
    {command::kTuningStepFirst + 8, " &10   kHz"},
    {command::kTuningStepFirst + 9, " &100 kHz"},
    {command::kTuningStepFirst + 10, " &1     MHz"},
};

constexpr MenuItemTemplate kSetup[] = {
    {command::kConfiguration, "&Configuration"},
    kMenuSeparator,
    {command::kSoundIn, "Sound &In"},
    {command::kSoundOut, "Sound &Out"},
    {command::kSystemInformation, "S&ys Info"},
};

// Channel n has the command kReadMemoryFirst + n - 1, so channel 20 is 40054 + 19 = 40073, which
// is kReadMemoryLast. Keep the order without gaps, or label and channel number drift apart. Only
// the one-digit channels have an access key.
constexpr MenuItemTemplate kReadMemory[] = {
    {command::kReadMemoryFile, "&Select memory"},
    kMenuSeparator,
    {command::kReadMemoryFirst, "&1:"},
    {command::kReadMemoryFirst + 1, "&2:"},
    {command::kReadMemoryFirst + 2, "&3:"},
    {command::kReadMemoryFirst + 3, "&4:"},
    {command::kReadMemoryFirst + 4, "&5:"},
    {command::kReadMemoryFirst + 5, "&6:"},
    {command::kReadMemoryFirst + 6, "&7:"},
    {command::kReadMemoryFirst + 7, "&8:"},
    {command::kReadMemoryFirst + 8, "&9:"},
    {command::kReadMemoryFirst + 9, "10:"},
    {command::kReadMemoryFirst + 10, "11:"},
    {command::kReadMemoryFirst + 11, "12:"},
    {command::kReadMemoryFirst + 12, "13:"},
    {command::kReadMemoryFirst + 13, "14:"},
    {command::kReadMemoryFirst + 14, "15:"},
    {command::kReadMemoryFirst + 15, "16:"},
    {command::kReadMemoryFirst + 16, "17:"},
    {command::kReadMemoryFirst + 17, "18:"},
    {command::kReadMemoryFirst + 18, "19:"},
    {command::kReadMemoryFirst + 19, "20:"},
};

// Same numbering as the read menu, from 40078 to 40097. The file item has the same text as the one
// there but its own command, 40098 against 40075.
constexpr MenuItemTemplate kWriteMemory[] = {
    {command::kWriteMemoryFile, "&Select memory"},
    kMenuSeparator,
    {command::kWriteMemoryFirst, "M&1"},
    {command::kWriteMemoryFirst + 1, "M&2"},
    {command::kWriteMemoryFirst + 2, "M&3"},
    {command::kWriteMemoryFirst + 3, "M&4"},
    {command::kWriteMemoryFirst + 4, "M&5"},
    {command::kWriteMemoryFirst + 5, "M&6"},
    {command::kWriteMemoryFirst + 6, "M&7"},
    {command::kWriteMemoryFirst + 7, "M&8"},
    {command::kWriteMemoryFirst + 8, "M&9"},
    {command::kWriteMemoryFirst + 9, "M10"},
    {command::kWriteMemoryFirst + 10, "M11"},
    {command::kWriteMemoryFirst + 11, "M12"},
    {command::kWriteMemoryFirst + 12, "M13"},
    {command::kWriteMemoryFirst + 13, "M14"},
    {command::kWriteMemoryFirst + 14, "M15"},
    {command::kWriteMemoryFirst + 15, "M16"},
    {command::kWriteMemoryFirst + 16, "M17"},
    {command::kWriteMemoryFirst + 17, "M18"},
    {command::kWriteMemoryFirst + 18, "M19"},
    {command::kWriteMemoryFirst + 19, "M20"},
};

constexpr MenuItemTemplate kHelp[] = {
    {command::kHelp, "&Help"},
    {command::kAbout, "&About..."},
};

// Commands.h has two spare antenna commands, 6582 and 6583, that get no item here.
constexpr MenuItemTemplate kAntenna[] = {
    {command::kAntenna1, "Input &1 "},
    kMenuSeparator,
    {command::kAntenna2, "Input &2"},
};

constexpr PopupTemplate kKalvendorPopups[] = {
    {"&File", kFile},
    {"&Tools", kTools},
    {"&Mode", kMode},
    {"&BWidth", kBandwidth},
    {"&AGC", kAgc},
    {"&NB", kNoiseBlanker},
    {"TS", kTuningStep},
    {"S&etup", kSetup},
    {"&ReadMem.", kReadMemory},
    {"&WriteMem.", kWriteMemory},
    {"&Help  ", kHelp, true},
    {"Antenna  ", kAntenna},
};

} // namespace

// Stands between two unnamed namespaces so that the menu has a name other files can use, while the
// tables around it stay local to this one.
const MenuTemplate kKalvendorMenu{"KALVENDOR", kKalvendorPopups};

namespace {

// Holds addresses, not copies, so a menu found by name is the same object as the one used
// directly. The addresses are constants, so the table doesn't depend on which source file is
// initialised first. A new menu must be added here to be found by name.
constexpr const MenuTemplate* kMenus[] = {&kKalvendorMenu, &kSignalLevelTraceMenu, &kWaterfallMenu,
                                          &kWaterfallNbMenu, &kTimeScopeMenu};

} // namespace

// Compares names with sameResourceName, as the icon lookup does, and returns nullptr if none
// matches, so the caller has to check.
const MenuTemplate* findMenuResource(std::string_view name) {
    for (const MenuTemplate* menu : kMenus)
        if (sameResourceName(menu->name, name)) return menu;
    return nullptr;
}

} // namespace kv
