/*
 * Lays out the configuration dialog as constant data that is fixed at compile time; nothing here
 * runs. The identifiers, icon and hint texts come first because the control table refers to the
 * identifiers and hints by name, and the dialog template at the end takes in the whole table. The
 * comment behind an identifier names the setting that its control stands for. A label or frame
 * carries identifier -1 and shares its hint with the field it describes, so a change of wording is
 * made in one place. The icon stands apart: the dialog template does not refer to it.
 */
#pragma once
// Dialog resource "Config": the configuration dialog "Kalvendor configuration" (sound
// devices, sample rate, antenna switch port, I/Q correction, output level, reference
// trimmer, the receiver's information block), and its icon, resource 1150.

#include "platform/dialog/DialogTemplate.h"
#include "platform/gui/IconTemplate.h"

namespace kv {

// Control identifiers of "Config".
inline constexpr int kConfigCenterFreq = 6701;    // edit, digits only: centerHz
inline constexpr int kConfigAntennaPort = 6702;   // antennaSwitchPort
// 6701, 6703 and 6704 also occur in the recorder and system information dialogs with other
// meanings, so an identifier says something only together with its dialog.
inline constexpr int kConfigOk = 6703;
inline constexpr int kConfigCancel = 6704;
inline constexpr int kConfigSoundIn = 6705;       // soundInDevice
// The names count the outputs from 1 and the array from 0: OUT 1 is element 0, OUT 2 is element 1.
inline constexpr int kConfigSoundOut1 = 6706;     // soundOutDevices[0]
inline constexpr int kConfigSampleDelay = 6707;   // iqSampleDelay
inline constexpr int kConfigGain = 6708;          // iqGain
inline constexpr int kConfigAuxXY = 6709;         // auxIqXY
// This list holds a selection of the output devices, so a position in it is not a position in the
// full list. With "Speakers" and "USB Audio" present, "USB Audio" is entry 0 here but entry 1
// among all the outputs.
inline constexpr int kConfigUsbControl = 6710;    // output devices with "USB" in their name
inline constexpr int kConfigInfoRequest = 6711;   // "atinfo"
inline constexpr int kConfigInfoText = 6712;
// The control table writes these 14 numbers out as literals (buttons 6713 to 6719, edits 6720 to
// 6726), so changing a bound here does not move the controls. The range cannot grow upwards: 6727
// is already the visible list for OUT 2.
inline constexpr int kConfigFirstHidden = 6713;   // 6713..6726: never shown
inline constexpr int kConfigLastHidden = 6726;
inline constexpr int kConfigSoundOut2 = 6727;     // soundOutDevices[1]
inline constexpr int kConfigOutputLevel = 6729;   // outputLevel
// Up has the lower number in both button pairs, while on screen Down stands on the left. Go by the
// names, not by the order of the numbers or positions.
inline constexpr int kConfigGainUp = 6740;        // " + "
inline constexpr int kConfigGainDown = 6741;      // " - "
inline constexpr int kConfigTrimUpdate = 6743;    // "Upd"
inline constexpr int kConfigTrimmer = 6744;       // referenceTrimHz
inline constexpr int kConfigPhaseUp = 6745;       // " > "
inline constexpr int kConfigPhaseDown = 6746;     // " < "
inline constexpr int kConfigPhase = 6747;         // iqPhaseDeg
// The two display buttons are not numbered side by side. A range from 6709 to 6800 would also take
// in the gain, phase and trimmer controls, so the pair has to be handled by its two names. Neither
// being selected is a valid state, in which the dial shows.
inline constexpr int kConfigAuxTime = 6800;       // auxIqTime
inline constexpr int kConfigTxMute = 6801;        // txMute
inline constexpr int kConfigSampleRate = 6802;    // sampleRate
// The table creates this list disabled, so the user can read the sample size but not choose it.
inline constexpr int kConfigSampleBits = 6803;    // shows "16 bit"
// The button's hint spells out the values 1, 1.0000 and 0.000; if the defaults change, that text
// must change with them.
inline constexpr int kConfigIqDefault = 6804;     // "default"

// Resource 1150: a spanner over a blue disc.
inline constexpr IconColor kConfigIconPalette[] = {
    {'b', rgb(0, 64, 160)},     // disc
    {'l', rgb(90, 150, 230)},   // disc highlight
    {'s', rgb(224, 224, 224)},  // spanner
    {'d', rgb(96, 96, 96)},     // spanner shadow
};

// One character is one pixel, and each letter must have an entry in the palette above; the blanks
// around the disc have none.
inline constexpr const char* kConfigIconRows[] = {
    "     bbbbbb     ",
    "   bbllllllbb   ",
    "  blllllsslllb  ",
    " bllllllsdsslbb ",
    " blllllllssdsbb ",
    "bblllllllsdssbbb",
    "bbllllllssdsbbbb",
    "bblllllssdsbbbbb",
    "bbllllssdsbbbbbb",
    "bblllssdsbbbbbbb",
    "bbllssdsbbbbbbbb",
    " blssdsbbbbbbbb ",
    " bssdsbbbbbbbbb ",
    "  bdsbbbbbbbbb  ",
    "   bbbbbbbbbb   ",
    "     bbbbbb     ",
};

// The width and height repeat the shape of the drawing, 16 rows of 16 characters, and must be
// changed together with it.
inline constexpr IconTemplate kConfigIcon{"1150", 16, 16, kConfigIconPalette, kConfigIconRows};

// Hints shared by a field and its label or frame.
inline constexpr char kSoundInTip[] = "The sound device the receiver's I/Q signal comes in on";
inline constexpr char kSoundOut1Tip[] = "The sound device the audio plays on while the panel shows OUT 1";
inline constexpr char kSoundOut2Tip[] = "The sound device the audio plays on while the panel shows OUT 2";
inline constexpr char kAntennaPortTip[] = "What switches the antennas for the level trace: the receiver (KVQ), a COM port's DTR/RTS, or NONE";
// At 48000 Hz the quarter is 12000 Hz, so with 7050000 in the field those two cases tune to
// 7062000.
inline constexpr char kCenterFreqTip[] = "Centre of the received band in Hz; OK tunes there (Real and USBrx: a quarter of the sample rate above)";
// The steps are even: mean is 4 times low, and high is 4 times mean, hence 16.
inline constexpr char kOutputLevelTip[] = "Loudness of the audio: low, mean (4 times) or high (16 times); DRM stays at low";
inline constexpr char kUsbControlTip[] = "The receiver's own sound device, through which the program controls the receiver";
// One sample at 48000 Hz lasts about 20.8 microseconds, the finest step this correction can make.
inline constexpr char kSampleDelayTip[] = "Delay of Q against I in samples (-1, 0 or 1), to line the two channels up";
inline constexpr char kGainTip[] = "Gain of I against Q (0.5 to 2.0), to balance the two channels and remove mirror images";
inline constexpr char kPhaseTip[] = "Phase correction between I and Q in degrees, to remove mirror images";
// An I/Q pair sampled at a given rate covers a band as wide as that rate: 48000 Hz reaches 24000
// Hz to either side of the centre.
inline constexpr char kSampleRateTip[] = "Sample rate of the I/Q input and of the audio; 48000 Hz shows the widest band";
inline constexpr char kInfoTip[] = "The receiver's identity block, as atinfo last read it";
// An error of 48 Hz on 48 MHz is one part in a million; a frequency derived from the reference is
// off in the same proportion, which makes 7 Hz at 7 MHz.
inline constexpr char kTrimmerTip[] = "Error of the receiver's 48 MHz reference in Hz; Upd applies it at the next tuning";

// The entries are positional: kind, identifier, text, x, y, width, height, flags, icon, hint.
// Since the hint comes last, a control that has one must also spell out the 0 and nullptr before
// it. A null text marks a control whose content is not part of the resource. The drop-down lists
// are taller than the 28-unit frames around them because, as in Windows resources, the height
// includes the opened list. The hidden controls end at x 148, left of the Cancel button at 155.
inline constexpr ControlTemplate kConfigControls[] = {
    // Left column: sound devices, antenna port, centre frequency, output level.
    {ControlKind::GroupBox, -1, "Sound in device", 5, 5, 145, 28, 0, nullptr, kSoundInTip},
    {ControlKind::DropDownList, kConfigSoundIn, nullptr, 10, 15, 135, 61, 0, nullptr, kSoundInTip},
    {ControlKind::GroupBox, -1, "Sound out device OUT 1", 5, 35, 145, 28, 0, nullptr, kSoundOut1Tip},
    {ControlKind::DropDownList, kConfigSoundOut1, nullptr, 10, 45, 135, 61, 0, nullptr, kSoundOut1Tip},
    {ControlKind::GroupBox, -1, "Sound out device OUT2", 5, 65, 145, 28, 0, nullptr, kSoundOut2Tip},
    {ControlKind::DropDownList, kConfigSoundOut2, nullptr, 10, 75, 135, 61, 0, nullptr, kSoundOut2Tip},
    {ControlKind::GroupBox, -1, "ANT1/2 selection", 5, 95, 70, 28, 0, nullptr, kAntennaPortTip},
    {ControlKind::DropDownList, kConfigAntennaPort, nullptr, 10, 105, 60, 61, 0, nullptr, kAntennaPortTip},
    {ControlKind::GroupBox, -1, "Center freq. Hz", 5, 125, 70, 28, 0, nullptr, kCenterFreqTip},
    {ControlKind::Edit, kConfigCenterFreq, nullptr, 10, 135, 58, 13, NumbersOnly, nullptr, kCenterFreqTip},
    {ControlKind::GroupBox, -1, "audio output level", 5, 155, 70, 28, 0, nullptr, kOutputLevelTip},
    {ControlKind::DropDownList, kConfigOutputLevel, nullptr, 10, 165, 60, 61, 0, nullptr, kOutputLevelTip},

    // Middle: auxiliary I/Q display, TX mute.
    {ControlKind::GroupBox, -1, "Aux Display", 85, 98, 60, 52, 0, nullptr, "Shows the I/Q signal in place of the tuning dial"},
    {ControlKind::RadioButton, kConfigAuxXY, "I&&Q xy", 90, 111, 49, 11, 0, nullptr, "Shows I across and Q up in place of the dial; click again to show the dial"},
    {ControlKind::RadioButton, kConfigAuxTime, "I&&Q time", 90, 135, 49, 11, 0, nullptr, "Shows I and Q over time in place of the dial; click again to show the dial"},
    {ControlKind::CheckBox, kConfigTxMute, "TX MUTE", 90, 165, 49, 11, 0, nullptr, "Input overload protection: silences the blocks in which the input overloads"},

    // Right column: the receiver control device, I/Q correction, sampling, info, trimmer;
    // its boxes are 190 units wide, so that the receiver's identity shows whole.
    {ControlKind::GroupBox, -1, "Sound out control(USB  Q210)", 155, 5, 190, 28, 0, nullptr, kUsbControlTip},
    {ControlKind::DropDownList, kConfigUsbControl, nullptr, 160, 15, 180, 61, 0, nullptr, kUsbControlTip},
    {ControlKind::Static, -1, "sample delay", 160, 46, 53, 9, 0, nullptr, kSampleDelayTip},
    {ControlKind::Edit, kConfigSampleDelay, nullptr, 215, 45, 25, 11, 0, nullptr, kSampleDelayTip},
    {ControlKind::PushButton, kConfigIqDefault, "default", 245, 45, 50, 11, 0, nullptr, "Sets sample delay 1, gain adj 1.0000 and phase 0.000"},
    {ControlKind::Static, -1, "gain adj", 160, 60, 28, 9, 0, nullptr, kGainTip},
    {ControlKind::Edit, kConfigGain, nullptr, 190, 59, 50, 11, 0, nullptr, kGainTip},
    {ControlKind::PushButton, kConfigGainDown, " - ", 245, 60, 25, 11, 0, nullptr, "Lowers gain adj; hold to go on faster"},
    {ControlKind::PushButton, kConfigGainUp, " + ", 270, 60, 25, 11, 0, nullptr, "Raises gain adj; hold to go on faster"},
    {ControlKind::Static, -1, "phase ", 160, 75, 28, 9, 0, nullptr, kPhaseTip},
    {ControlKind::Edit, kConfigPhase, nullptr, 190, 74, 50, 11, 0, nullptr, kPhaseTip},
    {ControlKind::PushButton, kConfigPhaseDown, " < ", 245, 75, 25, 11, 0, nullptr, "Lowers the phase correction; hold to go on faster"},
    {ControlKind::PushButton, kConfigPhaseUp, " > ", 270, 75, 25, 11, 0, nullptr, "Raises the phase correction; hold to go on faster"},
    {ControlKind::GroupBox, -1, "Sampling type", 155, 95, 190, 28, 0, nullptr, kSampleRateTip},
    {ControlKind::DropDownList, kConfigSampleRate, nullptr, 160, 105, 55, 50, 0, nullptr, kSampleRateTip},
    {ControlKind::DropDownList, kConfigSampleBits, nullptr, 235, 105, 55, 61, Disabled, nullptr, "Samples are 16 bits"},
    // The identity's 32 hexadecimal digits need the room of a wider column.
    {ControlKind::GroupBox, -1, "Kalvendor Q210 controller info", 155, 125, 190, 28, 0, nullptr, kInfoTip},
    {ControlKind::Edit, kConfigInfoText, nullptr, 160, 135, 147, 12, ReadOnly | Disabled, nullptr, kInfoTip},
    {ControlKind::PushButton, kConfigInfoRequest, "atinfo", 310, 135, 30, 12, 0, nullptr, "Asks the receiver for its identity block and shows its first 16 bytes"},
    {ControlKind::GroupBox, -1, "Q210 reference trimmer", 155, 155, 190, 28, 0, nullptr, kTrimmerTip},
    {ControlKind::Static, -1, "48.000.000", 160, 167, 43, 9, 0, nullptr, kTrimmerTip},
    {ControlKind::Edit, kConfigTrimmer, nullptr, 205, 165, 50, 12, 0, nullptr, kTrimmerTip},
    {ControlKind::Static, -1, "Hz", 258, 167, 12, 9, 0, nullptr, kTrimmerTip},
    {ControlKind::PushButton, kConfigTrimUpdate, "Upd", 275, 165, 20, 12, 0, nullptr, "Stores the trimmer value; it takes effect at the next tuning"},

    {ControlKind::PushButton, kConfigCancel, "Cancel", 155, 190, 70, 20, 0, nullptr, "Closes the dialog; the devices in use stay (Escape)"},
    {ControlKind::DefPushButton, kConfigOk, "OK", 230, 190, 70, 20, 0, nullptr, "Stores the fields, tunes to the centre frequency and restarts the audio (Enter)"},

    // The controller's flash and EEPROM tools: present in the resource, never shown.
    {ControlKind::PushButton, 6713, "->FLASH", 10, 190, 30, 10, Hidden},
    {ControlKind::PushButton, 6714, "->EEP", 42, 190, 30, 10, Hidden},
    {ControlKind::PushButton, 6715, ">", 74, 190, 10, 10, Hidden},
    {ControlKind::PushButton, 6716, "<", 86, 190, 10, 10, Hidden},
    {ControlKind::PushButton, 6717, ">>", 98, 190, 12, 10, Hidden},
    {ControlKind::PushButton, 6718, "<<", 112, 190, 12, 10, Hidden},
    {ControlKind::PushButton, 6719, "--", 126, 190, 12, 10, Hidden},
    {ControlKind::Edit, 6720, nullptr, 10, 201, 18, 10, Hidden},
    {ControlKind::Edit, 6721, nullptr, 30, 201, 18, 10, Hidden},
    {ControlKind::Edit, 6722, nullptr, 50, 201, 18, 10, Hidden},
    {ControlKind::Edit, 6723, nullptr, 70, 201, 18, 10, Hidden},
    {ControlKind::Edit, 6724, nullptr, 90, 201, 18, 10, Hidden},
    {ControlKind::Edit, 6725, nullptr, 110, 201, 18, 10, Hidden},
    {ControlKind::Edit, 6726, nullptr, 130, 201, 18, 10, Hidden},
};

// The size follows from the table: the right-hand frames end at 155 + 190 = 345 and the lower
// buttons at 190 + 20 = 210, which leaves a margin of 5 units in 350 by 215. A control that
// reaches further needs a larger size here.
inline constexpr DialogTemplate kConfigDialog{
    "Config", "Kalvendor configuration", 350, 215, {8, "MS Sans Serif"}, kConfigControls};

} // namespace kv
