#pragma once
// Dialog resource "PlayDialog": the wave player "Wave Player" with "File...", the file
// path, the recording's date, start, current and end time, the position bar and the
// transport buttons; and its icon.

#include "platform/dialog/DialogTemplate.h"
#include "platform/gui/IconTemplate.h"

namespace kv {

inline constexpr int kPlayerStartTime = 6980;  // edit, read-only: recording start time
inline constexpr int kPlayerEndTime = 6981;    // edit, read-only: recording end time or length
inline constexpr int kPlayerClock = 6982;      // edit, read-only: wall-clock time at the position
inline constexpr int kPlayerPath = 6983;       // edit: the current file
inline constexpr int kPlayerBack = 6985;       // "<<"
inline constexpr int kPlayerForward = 6986;    // ">>"
inline constexpr int kPlayerPlay = 6987;       // "PLAY"
inline constexpr int kPlayerFile = 6988;       // "File..."
inline constexpr int kPlayerStop = 6989;       // "STOP"
inline constexpr int kPlayerPosition = 6990;   // scroll bar 0..1000: the play position
inline constexpr int kPlayerPause = 6991;      // "PAUSE"
inline constexpr int kPlayerDate = 6992;       // edit, read-only: recording date

// A green play triangle.
inline constexpr IconColor kPlayDialogIconPalette[] = {
    {'g', rgb(0, 160, 0)},
    {'d', rgb(0, 96, 0)},
};

inline constexpr const char* kPlayDialogIconRows[] = {
    "                ", "   dd           ", "   dggd         ", "   dggggd       ",
    "   dggggggd     ", "   dggggggggd   ", "   dggggggggggd ", "   dgggggggggggd",
    "   dgggggggggggd", "   dggggggggggd ", "   dggggggggd   ", "   dggggggd     ",
    "   dggggd       ", "   dggd         ", "   dd           ", "                ",
};

inline constexpr IconTemplate kPlayDialogIcon{"PlayDialog", 16, 16, kPlayDialogIconPalette, kPlayDialogIconRows};

// The template creates the position bar disabled; the player enables it for dragging.
inline constexpr ControlTemplate kPlayDialogControls[] = {
    {ControlKind::PushButton, kPlayerFile, "File...", 2, 2, 36, 11},
    {ControlKind::Edit, kPlayerPath, nullptr, 40, 2, 238, 11},
    // The date and the three times take their whole text (" 2027.01.04", " 24:00:10").
    {ControlKind::Edit, kPlayerDate, nullptr, 2, 14, 52, 10, ReadOnly},
    {ControlKind::Edit, kPlayerStartTime, nullptr, 56, 14, 42, 10, ReadOnly},
    {ControlKind::ScrollBar, kPlayerPosition, nullptr, 100, 15, 90, 8, Disabled},
    {ControlKind::Edit, kPlayerClock, nullptr, 192, 14, 42, 10, ReadOnly},
    {ControlKind::Edit, kPlayerEndTime, nullptr, 236, 14, 42, 10, ReadOnly},
    {ControlKind::PushButton, kPlayerBack, "<<", 2, 25, 40, 10},
    {ControlKind::PushButton, kPlayerPlay, "PLAY", 58, 25, 50, 10},
    {ControlKind::PushButton, kPlayerPause, "PAUSE", 114, 25, 50, 10},
    {ControlKind::PushButton, kPlayerStop, "STOP", 170, 25, 50, 10},
    {ControlKind::PushButton, kPlayerForward, ">>", 238, 25, 40, 10},
};

inline constexpr DialogTemplate kPlayDialog{"PlayDialog", "Wave Player", 280, 36, {}, kPlayDialogControls};

} // namespace kv
