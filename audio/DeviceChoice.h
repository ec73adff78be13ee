#pragma once
// Automatic choice of the sound device of one direction. When the number of devices is the
// one remembered, the stored device stays. Otherwise every device is asked for the format:
// with two or more accepting devices the lowest-numbered one is stored and the count is
// remembered; with one it is stored and the count is not remembered, so the choice is made
// again next time; with none the stored device stays.

#include "platform/sound/SoundDevices.h"

#include <cstdint>
#include <string>

namespace kv {

// The sound devices the program opens, by their place in the device list, and the counts
// the automatic choice remembered. Kept in the settings file; GUI thread (the devices are
// opened there).
struct SoundDeviceChoice {
    int32_t soundInDevice = 0;                 // the I/Q input
    int32_t soundOutDevices[3] = {0, 0, -1};   // OUT 1, OUT 2, the receiver's link device (-1 none)
    int32_t waveInDeviceCount = 1;             // input devices seen at the last automatic choice
    int32_t waveOutDeviceCount = 1;
};

// `rememberedCount` and `device` are fields of the program's SoundDeviceChoice.
void chooseSoundDevice(SoundDirection direction, const WaveFormat& format, int32_t& rememberedCount,
                       int32_t& device, SoundDeviceCaps& caps);

// The sound layer's text for `result`, fitted into the 164-character buffer the device
// error texts of the buffer sets' boxes are written to.
std::string soundErrorMessage(SoundResult result);

} // namespace kv
