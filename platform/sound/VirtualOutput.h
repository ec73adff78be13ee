#pragma once
// "Virtual output": a silent stereo playback device that consumes buffers at the real-time
// pace of its sample rate, so that a machine without a sound card can still play (and
// record) the demodulated audio. It is always in the device list.

#include "platform/sound/VirtualDevice.h"

namespace kv {

class VirtualOutput : public VirtualDevice {
public:
    std::string name() const override { return "Virtual output"; }
    int inputChannels() const override { return 0; }
    int outputChannels() const override { return 2; }
    bool supportsRate(int sampleRate) const override { return sampleRate >= 8000 && sampleRate <= 192000; }
};

} // namespace kv
