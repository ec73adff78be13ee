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

// `rememberedCount` and `device` are fields of the live settings record.
void chooseSoundDevice(SoundDirection direction, const WaveFormat& format, int32_t& rememberedCount,
                       int32_t& device, SoundDeviceCaps& caps);

// The sound layer's text for `result`, fitted into the 164-character buffer the device
// error texts of the buffer sets' boxes are written to.
std::string soundErrorMessage(SoundResult result);

} // namespace kv
