#pragma once
// The settings record's fields that are not the receiver's: the link's hardware values,
// the sound devices, the windows' places and the program's options. Each is read into the
// object that uses it at start (and at a memory recall) and written back from it at save
// (and at a memory store); see ReceiverRecord.h for the receiver's own fields.

#include <cstdint>

#include "audio/DeviceChoice.h"
#include "displays/AuxWindowState.h"
#include "link/LinkHardware.h"
#include "settings/ProgramOptions.h"
#include "settings/SettingsRecord.h"

namespace kv {

// The main window's place: its rectangle (left, top, right, bottom; the one it is restored
// to when maximized) and whether it was maximized.
struct MainWindowPlace {
    int32_t rect[4] = {};
    uint8_t maximized = 0;
};

MainWindowPlace mainWindowPlaceOf(const SettingsRecord& record);
void storeMainWindowPlace(const MainWindowPlace& place, SettingsRecord& record);

// The S-meter's scale, the panel's.
int32_t levelScaleOf(const SettingsRecord& record);
void storeLevelScale(int32_t scale, SettingsRecord& record);

SoundDeviceChoice soundDeviceChoiceOf(const SettingsRecord& record);
void storeSoundDeviceChoice(const SoundDeviceChoice& devices, SettingsRecord& record);

AuxWindowState auxWindowStateOf(const SettingsRecord& record);
void storeAuxWindowState(const AuxWindowState& state, SettingsRecord& record);

LinkHardware linkHardwareOf(const SettingsRecord& record);
void storeLinkHardware(const LinkHardware& hardware, SettingsRecord& record);

ProgramOptions programOptionsOf(const SettingsRecord& record);
void storeProgramOptions(const ProgramOptions& options, SettingsRecord& record);

} // namespace kv
