#pragma once
// A virtual sound device for tests: its capture side delivers a frame counter (left = the
// frame number's low 15 bits, right = its negative) or a test's own content, and its
// playback side keeps what it was given. A gated device moves a block only when the test
// allows one, so that tests can step the device buffer by buffer.

#include "platform/sound/SoundDevices.h"
#include "platform/sound/VirtualDevice.h"
#include "tests/support/SoundDeviceLookup.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace kv::test {

class ScriptedDevice : public VirtualDevice {
public:
    using Source = std::function<void(int16_t* interleaved, int frames, int64_t firstFrame)>;

    ScriptedDevice(std::string name, int inputChannels, int outputChannels, std::vector<int> rates = {11025, 22050, 44100, 48000})
        : name_(std::move(name)), in_(inputChannels), out_(outputChannels), rates_(std::move(rates)) {}

    std::string name() const override { return name_; }
    int inputChannels() const override { return in_; }
    int outputChannels() const override { return out_; }
    bool supportsRate(int rate) const override {
        for (int r : rates_)
            if (r == rate)
                return true;
        return false;
    }
    bool hiddenWhileRealDeviceNamed(const char*& fragment) const override {
        fragment = hiddenFragment_;
        return hiddenFragment_ != nullptr;
    }

    void capture(int16_t* frames, int count) override {
        passGate();
        std::lock_guard<std::mutex> hold(lock_);
        if (source_) {
            source_(frames, count, capturedFrames_);
        } else {
            for (int i = 0; i < count; ++i) {
                auto v = static_cast<int16_t>((capturedFrames_ + i) & 0x7FFF);
                frames[2 * i] = v;
                frames[2 * i + 1] = static_cast<int16_t>(-v);
            }
        }
        capturedFrames_ += count;
    }

    void play(const int16_t* frames, int count) override {
        passGate();
        std::lock_guard<std::mutex> hold(lock_);
        played_.insert(played_.end(), frames, frames + 2 * count);
        ++playedBlocks_;
    }

    void setSource(Source source) {
        std::lock_guard<std::mutex> hold(lock_);
        source_ = std::move(source);
    }
    void hideWhileRealDeviceNamed(const char* fragment) { hiddenFragment_ = fragment; }

    // Gating: while gated, each block waits for one allowance. Open the gate before a
    // stream on the device is closed, or the close waits for the blocked block.
    void gate() {
        std::lock_guard<std::mutex> hold(lock_);
        gated_ = true;
    }
    void allow(int blocks) {
        {
            std::lock_guard<std::mutex> hold(lock_);
            allowed_ += blocks;
        }
        changed_.notify_all();
    }
    void openGate() {
        {
            std::lock_guard<std::mutex> hold(lock_);
            gated_ = false;
        }
        changed_.notify_all();
    }
    // Waits until `blocks` gated blocks have passed.
    void waitPassed(int blocks) {
        std::unique_lock<std::mutex> hold(lock_);
        changed_.wait(hold, [&] { return passed_ >= blocks; });
    }

    std::vector<int16_t> played() const {
        std::lock_guard<std::mutex> hold(lock_);
        return played_;
    }
    int playedBlocks() const {
        std::lock_guard<std::mutex> hold(lock_);
        return playedBlocks_;
    }

private:
    void passGate() {
        std::unique_lock<std::mutex> hold(lock_);
        if (gated_) {
            changed_.wait(hold, [&] { return allowed_ > 0 || !gated_; });
            if (allowed_ > 0)
                --allowed_;
        }
        ++passed_;
        changed_.notify_all();
    }

    std::string name_;
    int in_;
    int out_;
    std::vector<int> rates_;
    const char* hiddenFragment_ = nullptr;
    mutable std::mutex lock_;
    std::condition_variable changed_;
    Source source_;
    int64_t capturedFrames_ = 0;
    std::vector<int16_t> played_;
    int playedBlocks_ = 0;
    bool gated_ = false;
    int allowed_ = 0;
    int passed_ = 0;
};

// Registers a device for the lifetime of the object and gives its number in the list.
class Registered {
public:
    explicit Registered(std::shared_ptr<VirtualDevice> device) : device_(std::move(device)) {
        registerVirtualDevice(device_);
    }
    ~Registered() { unregisterVirtualDevice(device_); }
    Registered(const Registered&) = delete;
    Registered& operator=(const Registered&) = delete;

private:
    std::shared_ptr<VirtualDevice> device_;
};

} // namespace kv::test
