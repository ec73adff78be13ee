#pragma once
// Sound devices that live in software: the silent "Virtual output", the simulated receiver,
// and scripted devices in tests. They appear in the one device list after the machine's own
// devices and open, queue and complete buffers exactly like a sound card.

#include <cstdint>
#include <memory>
#include <string>

namespace kv {

// A sound device that lives in software. The sound layer runs one clock thread per open
// stream and calls these at the real-time pace of the sample rate, one buffer at a time
// (2048 frames for the program's buffers), on absolute deadlines of a steady clock, never
// faster. Every call for one stream comes from that stream's clock thread; capture and play
// of one device may run on two threads at once when both sides are open.
class VirtualDevice {
public:
    virtual ~VirtualDevice() = default;
    virtual std::string name() const = 0;          // product name shown in device lists
    virtual int inputChannels() const = 0;         // 0: no capture side
    virtual int outputChannels() const = 0;        // 0: no playback side
    virtual bool supportsRate(int sampleRate) const = 0;
    virtual void openedInput(int sampleRate) { (void)sampleRate; }   // capture stream opened
    virtual void openedOutput(int sampleRate) { (void)sampleRate; }  // playback stream opened
    // Fills one capture buffer of 16-bit interleaved stereo (frames * 2 samples).
    virtual void capture(int16_t* interleavedStereo, int frames) { (void)interleavedStereo; (void)frames; }
    // One played buffer of 16-bit interleaved stereo (frames * 2 samples).
    virtual void play(const int16_t* interleavedStereo, int frames) { (void)interleavedStereo; (void)frames; }
    virtual void closedInput() {}
    virtual void closedOutput() {}
    // True (with fragment set, e.g. "USB") when the device must stay out of the list while a
    // real device whose name contains fragment is present.
    virtual bool hiddenWhileRealDeviceNamed(const char*& fragment) const { (void)fragment; return false; }
};

// Adds a device to the list; it is listed after the machine's own devices and the silent
// "Virtual output", in the order of registration, from the next look at the list on.
// Registering the same device twice has no effect.
void registerVirtualDevice(std::shared_ptr<VirtualDevice> device);

// Takes a device out of the list again (tests); streams already open on it keep running
// until closed.
void unregisterVirtualDevice(const std::shared_ptr<VirtualDevice>& device);

} // namespace kv
