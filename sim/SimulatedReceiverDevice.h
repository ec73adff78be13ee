#pragma once
// The simulated Q210 as a sound device: one capture-and-playback device whose name
// contains "USB", so that the configuration dialog takes it for the receiver's own audio
// device. The sound layer paces it (one call per buffer at real time) and keeps it out of
// the list while a real device with "USB" in its name is present.

#include <memory>
#include <mutex>

#include "platform/sound/VirtualDevice.h"
#include "sim/SimulatedQ210.h"

namespace kv {

class SimulatedReceiverDevice : public VirtualDevice {
public:
    // Shown in the device lists as " 03 - USB  Q210 (simulated)".
    static constexpr const char* kName = "USB  Q210 (simulated)";

    std::string name() const override { return kName; }
    int inputChannels() const override { return 2; }
    int outputChannels() const override { return 2; }
    bool supportsRate(int sampleRate) const override;
    void openedInput(int sampleRate) override { useRate(sampleRate); }
    void openedOutput(int sampleRate) override { useRate(sampleRate); }
    void capture(int16_t* interleavedStereo, int frames) override;
    void play(const int16_t* interleavedStereo, int frames) override;
    bool hiddenWhileRealDeviceNamed(const char*& fragment) const override;

    // What the receiver has been told so far (for tests and diagnostics).
    sim::ReceiverState state() const;

private:
    // Builds the receiver for a sample rate, keeping what it was told at the old one.
    void useRate(int sampleRate);

    mutable std::mutex lock_; // capture and play run on two clock threads
    std::unique_ptr<sim::SimulatedQ210> receiver_;
};

// Puts the simulated receiver into the sound device list, once; the application calls it
// at start. Returns the device (the same one on every call).
std::shared_ptr<SimulatedReceiverDevice> installSimulatedReceiver();

} // namespace kv
