/*
 * Gathers the program's icons in one table and finds them by name. The main icon is drawn here as
 * rows of palette keys, while the other three come ready made from AuxIcons.h. A caller gets a
 * pointer into the table, which lives as long as the program.
 */
#include "resources/Icons.h"

#include "resources/AuxIcons.h"
#include "resources/ResourceName.h"

namespace kv {

namespace {

// "Kalvendor": the front panel in little, a spectrum over a tuning dial.
constexpr IconColor kPanelPalette[] = {
    {'w', rgb(210, 255, 255)},  // bevel
    {'k', rgb(128, 128, 128)},  // panel grey
    {'d', rgb(64, 64, 64)},     // panadapter background
    {'c', rgb(10, 220, 255)},   // spectrum trace
    {'y', rgb(220, 230, 0)},    // tuned-frequency marker
    {'b', rgb(210, 255, 255)},  // dial ring
    {'f', rgb(130, 150, 150)},  // dial face
    {'o', rgb(220, 60, 0)},     // knob
};

// Each character is a key into kPanelPalette, except the spaces at the rounded corners, which have
// no entry there. 'w' and 'b' have the same colour but separate keys, so bevel and dial ring can
// be changed apart.
constexpr const char* kKalvendorRows[] = {
    "  wwwwwwwwwwwwwwwwwwwwwwwwwwww  ",
    " kkkkkkkkkkkkkkkkkkkkkkkkkkkkkk ",
    "wkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkw",
    "wkkddddddddddddddydddddddddddkkw",
    "wkkddddddddddddddydddddddddddkkw",
    "wkkddddddddddddddccddddddddddkkw",
    "wkkdddddddddddddcccddddddddddkkw",
    "wkkdddddddddddddcycddddddddddkkw",
    "wkkdddddddddddddcycddddddddddkkw",
    "wkkdddddddddddddcyccdddddddddkkw",
    "wkkdddddddddddddcydcdddddddddkkw",
    "wkkdddddccdddddccydcdddddddddkkw",
    "wkkdddddcccdccdcdydccddddddddkkw",
    "wkkccccccdccccccdyddccccccccckkw",
    "wkkddddddddddddddydddddddddddkkw",
    "wkkddddddddddddddydddddddddddkkw",
    "wkkddddddddddddddydddddddddddkkw",
    "wkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkw",
    "wkkkkkkkkkkkkkkbbbkkkkkkkkkkkkkw",
    "wkkkkkkkkkkkkbbbbbbbkkkkkkkkkkkw",
    "wkkkkkkkkkkkbbfffffbbkkkkkkkkkkw",
    "wkkkkkkkkkkbbfffffffbbkkkkkkkkkw",
    "wkkkkkkkkkkbffffffoofbkkkkkkkkkw",
    "wkkkkkkkkkbbffffffoofbbkkkkkkkkw",
    "wkkkkkkkkkbbfffffffffbbkkkkkkkkw",
    "wkkkkkkkkkbbfffffffffbbkkkkkkkkw",
    "wkkkkkkkkkkbfffffffffbkkkkkkkkkw",
    "wkkkkkkkkkkbbfffffffbbkkkkkkkkkw",
    "wkkkkkkkkkkkbbfffffbbkkkkkkkkkkw",
    "wkkkkkkkkkkkkbbbbbbbkkkkkkkkkkkw",
    " kkkkkkkkkkkkkkbbbkkkkkkkkkkkkk ",
    "  wwwwwwwwwwwwwwwwwwwwwwwwwwww  ",
};

constexpr IconTemplate kIcons[] = {
    {"Kalvendor", 32, 32, kPanelPalette, kKalvendorRows},
    kSignalLevelIcon,
    kWaterfallIcon,
    kWaterNbIcon,
};

} // namespace

// Goes through the table in order, so the first match would win if two names were equal.
const IconTemplate* findIconResource(std::string_view name) {
    // The loop variable has to be a reference: with a copy, the returned address would point to a
    // dead local.
    for (const IconTemplate& icon : kIcons)
        if (sameResourceName(icon.name, name)) return &icon;
    return nullptr;
}

} // namespace kv
