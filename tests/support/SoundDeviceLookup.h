#pragma once
// Finding a listed sound device by its product name, for tests that register devices of
// their own (virtual devices are looked at afresh at every look at the list).

#include "platform/sound/SoundDevices.h"

#include <string>

namespace kv::test {

// The number of the first listed device with exactly this name for `direction`, or -1.
inline int deviceNumberNamed(const std::string& name,
                             SoundDirection direction = SoundDirection::Output) {
    for (int i = 0, n = soundDeviceCount(); i < n; ++i) {
        SoundDeviceCaps caps;
        if (soundDeviceCaps(i, direction, caps) == kSoundOk && caps.name == name) return i;
    }
    return -1;
}

} // namespace kv::test
