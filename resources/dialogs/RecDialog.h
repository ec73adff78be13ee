#pragma once
// Dialog resources "RecDialog" (the I/Q recorder " Recording wave file") and
// "RecOutDialog" (the demodulated output recorder " Demodulated signal recorder"), with
// their icons: the file path, the elapsed time and "Stop" on one line; the output
// recorder adds a line of text.

#include "platform/dialog/DialogTemplate.h"
#include "platform/gui/IconTemplate.h"

namespace kv {

// Control identifiers shared by both recorders.
inline constexpr int kRecorderPath = 1203;     // edit, read-only: the file being written
inline constexpr int kRecorderElapsed = 6701;  // edit: the time since the dialog opened
inline constexpr int kRecorderClose = 6703;    // command: stop and close
inline constexpr int kRecorderStop = 6704;     // "Stop"

// A red recording dot; the output recorder's has a loudspeaker-grey ring.
inline constexpr IconColor kRecorderIconPalette[] = {
    {'r', rgb(220, 0, 0)},
    {'h', rgb(255, 120, 120)},
    {'g', rgb(96, 96, 96)},
};

inline constexpr const char* kRecDialogIconRows[] = {
    "                ", "     rrrrrr     ", "   rrrrrrrrrr   ", "  rrhhrrrrrrrr  ",
    "  rhhrrrrrrrrr  ", " rrhrrrrrrrrrrr ", " rrrrrrrrrrrrrr ", " rrrrrrrrrrrrrr ",
    " rrrrrrrrrrrrrr ", " rrrrrrrrrrrrrr ", "  rrrrrrrrrrrr  ", "  rrrrrrrrrrrr  ",
    "   rrrrrrrrrr   ", "     rrrrrr     ", "                ", "                ",
};

inline constexpr const char* kRecOutDialogIconRows[] = {
    "     gggggg     ", "   gggrrrrggg   ", "  ggrrrrrrrrgg  ", " ggrhhrrrrrrrgg ",
    " grhhrrrrrrrrrg ", "ggrhrrrrrrrrrrgg", "grrrrrrrrrrrrrrg", "grrrrrrrrrrrrrrg",
    "grrrrrrrrrrrrrrg", "grrrrrrrrrrrrrrg", "ggrrrrrrrrrrrrgg", " grrrrrrrrrrrrg ",
    " ggrrrrrrrrrrgg ", "  ggrrrrrrrrgg  ", "   gggrrrrggg   ", "     gggggg     ",
};

inline constexpr IconTemplate kRecDialogIcon{"RecDialog", 16, 16, kRecorderIconPalette, kRecDialogIconRows};
inline constexpr IconTemplate kRecOutDialogIcon{"RecOutDialog", 16, 16, kRecorderIconPalette, kRecOutDialogIconRows};

inline constexpr ControlTemplate kRecDialogControls[] = {
    {ControlKind::Edit, kRecorderPath, nullptr, 0, 0, 314, 13, ReadOnly},
    {ControlKind::Edit, kRecorderElapsed, nullptr, 315, 0, 33, 13, ReadOnly},
    {ControlKind::PushButton, kRecorderStop, "Stop", 349, 0, 31, 13},
};

inline constexpr ControlTemplate kRecOutDialogControls[] = {
    {ControlKind::Edit, kRecorderPath, nullptr, 0, 0, 314, 13, ReadOnly},
    {ControlKind::Edit, kRecorderElapsed, nullptr, 315, 0, 33, 13, ReadOnly},
    {ControlKind::PushButton, kRecorderStop, "Stop", 349, 0, 31, 13},
    {ControlKind::Static, -1, "Recording 48kHz stereo signal .wav file.", 4, 15, 300, 9},
};

inline constexpr DialogTemplate kRecDialog{"RecDialog", " Recording wave file", 380, 13, {}, kRecDialogControls};
inline constexpr DialogTemplate kRecOutDialog{
    "RecOutDialog", " Demodulated signal recorder", 380, 26, {}, kRecOutDialogControls};

} // namespace kv
