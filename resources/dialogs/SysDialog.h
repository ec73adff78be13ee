#pragma once
// Dialog resource "SYSDIALOG": the system information dialog "System Information" (the
// machine's description in a read-only text field, "OK" and "Save file"), and its icon
// "Sysdialog".

#include "platform/dialog/DialogTemplate.h"
#include "platform/gui/IconTemplate.h"

namespace kv {

// Control identifiers of "SYSDIALOG".
inline constexpr int kSysInfoText = 6701;   // multi-line, read-only
inline constexpr int kSysInfoOk = 6703;
inline constexpr int kSysInfoClose = 6704;  // a command that closes as OK does; no control
inline constexpr int kSysInfoSave = 1202;   // "Save file"

// Icon "Sysdialog": a chip with its pins.
inline constexpr IconColor kSysInfoIconPalette[] = {
    {'c', rgb(40, 40, 48)},     // package
    {'p', rgb(200, 200, 200)},  // pins
    {'d', rgb(0, 160, 80)},     // die mark
};

inline constexpr const char* kSysInfoIconRows[] = {
    "                ",
    "   p p p p p    ",
    "   p p p p p    ",
    "  ccccccccccc   ",
    "pcccccccccccccp ",
    "  ccdddccccccc  ",
    "pccdddccccccccp ",
    "  ccdddccccccc  ",
    "pcccccccccccccp ",
    "  cccccccccccc  ",
    "pcccccccccccccp ",
    "  ccccccccccc   ",
    "   p p p p p    ",
    "   p p p p p    ",
    "                ",
    "                ",
};

inline constexpr IconTemplate kSysInfoIcon{"Sysdialog", 16, 16, kSysInfoIconPalette, kSysInfoIconRows};

inline constexpr ControlTemplate kSysInfoControls[] = {
    {ControlKind::Edit, kSysInfoText, nullptr, 5, 5, 260, 200, MultiLine | ReadOnly},
    {ControlKind::PushButton, kSysInfoSave, "Save file", 120, 212, 70, 16},
    {ControlKind::DefPushButton, kSysInfoOk, "OK", 195, 212, 70, 16},
};

inline constexpr DialogTemplate kSysInfoDialog{
    "SYSDIALOG", "System Information", 270, 233, {8, "MS Sans Serif"}, kSysInfoControls};

} // namespace kv
