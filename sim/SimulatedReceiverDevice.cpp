/*
 * Keeps one simulated receiver behind a mutex and hands it the playback and capture blocks, so
 * what is played changes what is captured. Opening either direction at a new rate replaces the
 * receiver but carries its state over. A block that arrives before any opening creates a receiver
 * at 48000 Hz.
 */
#include "sim/SimulatedReceiverDevice.h"

namespace kv {

bool SimulatedReceiverDevice::supportsRate(int sampleRate) const {
    return sampleRate == 11025 || sampleRate == 22050 || sampleRate == 44100 || sampleRate == 48000;
}

void SimulatedReceiverDevice::useRate(int sampleRate) {
    std::lock_guard<std::mutex> hold(lock_);
    // Input and output are opened separately; the second opening at the same rate must keep the
    // receiver, or a half-parsed frame would be lost.
    if (receiver_ && receiver_->sampleRate() == sampleRate) return;
    auto next = std::make_unique<sim::SimulatedQ210>(sampleRate);
    if (receiver_) next->restoreState(receiver_->state());
    receiver_ = std::move(next);
}

void SimulatedReceiverDevice::capture(int16_t* interleavedStereo, int frames) {
    std::lock_guard<std::mutex> hold(lock_);
    if (!receiver_) receiver_ = std::make_unique<sim::SimulatedQ210>(48000);
    receiver_->capture(interleavedStereo, frames);
}

void SimulatedReceiverDevice::play(const int16_t* interleavedStereo, int frames) {
    std::lock_guard<std::mutex> hold(lock_);
    if (!receiver_) receiver_ = std::make_unique<sim::SimulatedQ210>(48000);
    receiver_->play(interleavedStereo, frames);
}

bool SimulatedReceiverDevice::hiddenWhileRealDeviceNamed(const char*& fragment) const {
    fragment = "USB";
    return true;
}

sim::ReceiverState SimulatedReceiverDevice::state() const {
    std::lock_guard<std::mutex> hold(lock_);
    return receiver_ ? receiver_->state() : sim::ReceiverState{};
}

std::shared_ptr<SimulatedReceiverDevice> installSimulatedReceiver() {
    // The initialiser of a local static runs once, even with concurrent first callers.
    static const std::shared_ptr<SimulatedReceiverDevice> device = [] {
        auto d = std::make_shared<SimulatedReceiverDevice>();
        registerVirtualDevice(d);
        return d;
    }();
    return device;
}

} // namespace kv
