#pragma once
// Dialog resource "About": the program's name and version, its picture (resource 113), the
// licence notice, and the two links: the web link (1171) and the e-mail link (1172).

#include "platform/dialog/DialogTemplate.h"
#include "platform/gui/IconTemplate.h"

namespace kv {

// Control identifiers of "About".
inline constexpr int kAboutOk = 1;
inline constexpr int kAboutCancel = 2;        // Escape; no control
inline constexpr int kAboutTitle = 1170;      // name and version
inline constexpr int kAboutNotice = 6850;
inline constexpr int kAboutWebLink = 1171;
inline constexpr int kAboutMailLink = 1172;
inline constexpr int kAboutMailLabel = 1173;  // "Contact:", shown with the e-mail link

// Resource 113: a receiver dial over a shortwave band.
inline constexpr IconColor kAboutPicturePalette[] = {
    {'f', rgb(60, 60, 70)},     // front
    {'d', rgb(250, 250, 210)},  // dial window
    {'n', rgb(200, 0, 0)},      // needle
    {'k', rgb(20, 20, 20)},     // knob
    {'g', rgb(0, 170, 0)},      // band
};

inline constexpr const char* kAboutPictureRows[] = {
    "                                ",
    "  g   g   g   g   g   g   g   g ",
    " g g g g g g g g g g g g g g g g",
    "g   g   g   g   g   g   g   g   ",
    "                                ",
    "ffffffffffffffffffffffffffffffff",
    "ffffffffffffffffffffffffffffffff",
    "ffddddddddddddddddddddddddddddff",
    "ffdkdkdkdkdkdkdkdnkdkdkdkdkdkdff",
    "ffddddddddddddddddnddddddddddddf",
    "ffddddddddddddddddnddddddddddddf",
    "ffddddddddddddddddddddddddddddff",
    "ffffffffffffffffffffffffffffffff",
    "ffffffffffffffffffffffffffffffff",
    "fffffffffffffkkkkkkfffffffffffff",
    "ffffffffffffkkkkkkkkffffffffffff",
    "fffffffffffkkkkkkkkkkfffffffffff",
    "fffffffffffkkkkkkkkkkfffffffffff",
    "ffffffffffffkkkkkkkkffffffffffff",
    "fffffffffffffkkkkkkfffffffffffff",
    "ffffffffffffffffffffffffffffffff",
    "ffffffffffffffffffffffffffffffff",
};

inline constexpr IconTemplate kAboutPicture{"113", 32, 22, kAboutPicturePalette, kAboutPictureRows};

inline constexpr ControlTemplate kAboutControls[] = {
    {ControlKind::Static, kAboutTitle, nullptr, 10, 8, 268, 10, AlignCenter},
    {ControlKind::GroupBox, -1, nullptr, 6, 22, 276, 186},
    {ControlKind::Icon, -1, nullptr, 14, 32, 24, 18, 0, &kAboutPicture},
    {ControlKind::Static, kAboutNotice, nullptr, 46, 32, 228, 120, MultiLine},
    {ControlKind::Static, -1, "Licence:", 14, 160, 40, 9},
    {ControlKind::Static, kAboutWebLink, nullptr, 56, 160, 218, 9},
    {ControlKind::Static, kAboutMailLabel, "Contact:", 14, 174, 40, 9},
    {ControlKind::Static, kAboutMailLink, nullptr, 56, 174, 218, 9},
    {ControlKind::DefPushButton, kAboutOk, "OK", 109, 214, 70, 16},
};

inline constexpr DialogTemplate kAboutDialog{"About", "About Kalvendor", 288, 238, {8, "MS Sans Serif"}, kAboutControls};

} // namespace kv
