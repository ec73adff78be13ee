#include "resources/Menus.h"

#include <cctype>

namespace kv {

namespace {
// The main window's menu "KALVENDOR". Texts are shown as they stand here ("&" marks the
// access key; the spaces line the items up).
constexpr MenuItemTemplate kFile[] = {
    {6004, "Wave &Player"},
    kMenuSeparator,
    {6007, "&Start Wave I/Q Recording"},
    kMenuSeparator,
    {6008, "Start &Audio Out Recording"},
    kMenuSeparator,
    {6005, "E&xit"},
};

constexpr MenuItemTemplate kTools[] = {
    {6203, "&Signal Level Trace"},
    {6204, "&Waterfall"},
    {6205, "Waterfall &Output"},
    kMenuSeparator,
    {6200, "Reference &Input"},
    {6201, "&Reference Output"},
    {6202, "&Off"},
};

constexpr MenuItemTemplate kMode[] = {
    {6401, "&I&Qstereo"},
    {6403, "&Real"},
    {6406, "&USBrx"},
};

constexpr MenuItemTemplate kBandwidth[] = {
    {6501, "&1  kHz"},
    {6502, "&2  kHz"},
    {6503, "&3  kHz"},
    {6504, "&4  kHz"},
    {6505, "&5  kHz"},
    {6506, "&6  kHz"},
    {6507, "&8  kHz"},
    {6508, "&12 kHz"},
    {6509, "20 kHz"},
    {6510, "24 kHz"},
};

constexpr MenuItemTemplate kAgc[] = {
    {6972, "Automatic Gain Control"},
    kMenuSeparator,
    {6780, "&Normal"},
    {6781, "&Fast"},
    {6782, "&Slow"},
    {6783, "&Off"},
};

constexpr MenuItemTemplate kNoiseBlanker[] = {
    {6972, "Noise Blanker"},
    kMenuSeparator,
    {6970, "NB on"},
    {6971, "NB off"},
};

constexpr MenuItemTemplate kTuningStep[] = {
    {1300, "Tuning Step"},
    kMenuSeparator,
    {1310, " &10   Hz"},
    {1311, " &50   Hz"},
    {1312, " &100 Hz"},
    {1313, " &500 Hz"},
    {1314, " &1     kHz"},
    {1315, " &3     kHz"},
    {1316, " &5     kHz"},
    {1317, " &9     kHz"},
    {1318, " &10   kHz"},
    {1319, " &100 kHz"},
    {1320, " &1     MHz"},
};

constexpr MenuItemTemplate kSetup[] = {
    {6603, "&Configuration"},
    kMenuSeparator,
    {6601, "Sound &In"},
    {6602, "Sound &Out"},
    {6606, "S&ys Info"},
};

constexpr MenuItemTemplate kReadMemory[] = {
    {40075, "&Select memory"},
    kMenuSeparator,
    {40054, "&1:"},
    {40055, "&2:"},
    {40056, "&3:"},
    {40057, "&4:"},
    {40058, "&5:"},
    {40059, "&6:"},
    {40060, "&7:"},
    {40061, "&8:"},
    {40062, "&9:"},
    {40063, "10:"},
    {40064, "11:"},
    {40065, "12:"},
    {40066, "13:"},
    {40067, "14:"},
    {40068, "15:"},
    {40069, "16:"},
    {40070, "17:"},
    {40071, "18:"},
    {40072, "19:"},
    {40073, "20:"},
};

constexpr MenuItemTemplate kWriteMemory[] = {
    {40098, "&Select memory"},
    kMenuSeparator,
    {40078, "M&1"},
    {40079, "M&2"},
    {40080, "M&3"},
    {40081, "M&4"},
    {40082, "M&5"},
    {40083, "M&6"},
    {40084, "M&7"},
    {40085, "M&8"},
    {40086, "M&9"},
    {40087, "M10"},
    {40088, "M11"},
    {40089, "M12"},
    {40090, "M13"},
    {40091, "M14"},
    {40092, "M15"},
    {40093, "M16"},
    {40094, "M17"},
    {40095, "M18"},
    {40096, "M19"},
    {40097, "M20"},
};

constexpr MenuItemTemplate kHelp[] = {
    {6901, "&Help"},
    {6902, "&About..."},
};

constexpr MenuItemTemplate kAntenna[] = {
    {6580, "Input &1 "},
    kMenuSeparator,
    {6581, "Input &2"},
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

const MenuTemplate kKalvendorMenu{"KALVENDOR", kKalvendorPopups};

namespace {

bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

constexpr const MenuTemplate* kMenus[] = {&kKalvendorMenu};

} // namespace

const MenuTemplate* findMenuResource(std::string_view name) {
    for (const MenuTemplate* menu : kMenus)
        if (sameName(menu->name, name)) return menu;
    return nullptr;
}

} // namespace kv
