#pragma once
// The registered virtual devices and what the sound layer keeps for each of them: which
// directions are open, and the values of its in-memory mixer (internal to the sound layer).

#include "platform/sound/Mixer.h"
#include "platform/sound/VirtualDevice.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace kv {

struct VirtualDeviceState {
    std::mutex lock;
    bool inputOpen = false;
    bool outputOpen = false;
    // In-memory mixer, indexed by MixerLine: volume 0..65535, mute 0 or 1.
    uint32_t volume[4] = {65535, 65535, 65535, 65535};
    uint32_t mute[4] = {0, 0, 0, 0};
};

struct VirtualDeviceEntry {
    std::shared_ptr<VirtualDevice> device;
    std::shared_ptr<VirtualDeviceState> state;
};

// A snapshot of the registered devices in the order of registration; the first one is
// always the silent "Virtual output".
std::vector<VirtualDeviceEntry> registeredVirtualDevices();

} // namespace kv
