/*
 * Lays out a numeric keypad as constant data: an edit field on top, the digit keys in a block
 * below it and the editing and closing keys in a column on the right. The digit identifiers are
 * consecutive, so the digit can be had from the number by subtraction.
 */
#pragma once
// Dialog resource "InputFreq": the keypad in which a frequency is typed in kHz.

#include "platform/dialog/DialogTemplate.h"

namespace kv {

// Control identifiers of "InputFreq".
inline constexpr int kInputFreqEdit = 1100;
// For example 7107 - 7100 = 7. Only 7100..7109 are digits; 7110 follows directly and is the "<-"
// key, so a range test has to stop at 7109.
inline constexpr int kInputFreqDigit0 = 7100;  // digit d is kInputFreqDigit0 + d
inline constexpr int kInputFreqBack = 7110;    // "<-"
inline constexpr int kInputFreqPoint = 7111;   // "."
inline constexpr int kInputFreqClear = 7112;   // "CE"
inline constexpr int kInputFreqCancel = 6704;  // "Canc"
inline constexpr int kInputFreqTune = 6703;    // "Tune"

// The digit keys are written as literal numbers, so a new value for kInputFreqDigit0 has to be
// repeated here. Key rows are 15 apart, and "0" is 60 wide to fill two columns.
inline constexpr ControlTemplate kInputFreqControls[] = {
    {ControlKind::Edit, kInputFreqEdit, "", 5, 2, 90, 18, AlignRight | UpperCase},
    {ControlKind::Static, -1, "kHz", 100, 7, 20, 9},
    {ControlKind::DefPushButton, 7107, "7", 5, 20, 30, 12},
    {ControlKind::DefPushButton, 7108, "8", 35, 20, 30, 12},
    {ControlKind::DefPushButton, 7109, "9", 65, 20, 30, 12},
    {ControlKind::DefPushButton, 7104, "4", 5, 35, 30, 12},
    {ControlKind::DefPushButton, 7105, "5", 35, 35, 30, 12},
    {ControlKind::DefPushButton, 7106, "6", 65, 35, 30, 12},
    {ControlKind::DefPushButton, 7101, "1", 5, 50, 30, 12},
    {ControlKind::DefPushButton, 7102, "2", 35, 50, 30, 12},
    {ControlKind::DefPushButton, 7103, "3", 65, 50, 30, 12},
    {ControlKind::DefPushButton, 7100, "0", 5, 65, 60, 12},
    {ControlKind::DefPushButton, kInputFreqPoint, ".", 65, 65, 30, 12},
    {ControlKind::DefPushButton, kInputFreqBack, "<-", 100, 20, 25, 12},
    {ControlKind::DefPushButton, kInputFreqClear, "CE", 100, 35, 25, 12},
    {ControlKind::DefPushButton, kInputFreqCancel, "Canc", 100, 50, 25, 12},
    {ControlKind::DefPushButton, kInputFreqTune, "Tune", 100, 65, 25, 12},
};

inline constexpr DialogTemplate kInputFreqDialog{
    "InputFreq", "Select Frequency", 130, 85, {}, kInputFreqControls};

} // namespace kv
