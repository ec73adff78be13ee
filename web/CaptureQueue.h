#pragma once
// Captured buffers from the capture thread to the web server's thread: a ring of a fixed
// number of slots, one writer and one reader, neither of which ever waits. A buffer that
// finds the ring full is dropped and counted. The writer wakes the reader through an
// eventfd (a write to it never blocks: its counter only grows).
//
// With no listener the writer does nothing but read one flag.

#include <array>
#include <atomic>
#include <cstdint>

#include "dsp/BlockSize.h"
#include "dsp/receive/IqInputCorrection.h"

namespace kv::web {

// What a listener's receiver takes from the program's for each buffer: the band it hears
// and the corrections the capture needs (the same for every listener).
struct SharedCapture {
    int32_t sampleRate = 48000;
    int32_t inputMode = 0;
    int32_t centreHz = 0;
    int32_t iqSampleDelay = 0;
    double iqGain = 1.0;
    double iqPhaseDeg = 0.0;
    bool autoIqBalance = false;

    IqCorrection correction() const { return finiteCorrection(iqSampleDelay, iqGain, iqPhaseDeg); }
    bool operator==(const SharedCapture&) const = default;
};

struct CaptureSlot {
    SharedCapture shared;
    int16_t frames[2 * kBlockSize];
};

class CaptureQueue {
public:
    static constexpr int kSlots = 32;  // 1.4 s at 48000 Hz

    CaptureQueue();
    ~CaptureQueue();
    CaptureQueue(const CaptureQueue&) = delete;
    CaptureQueue& operator=(const CaptureQueue&) = delete;

    // Reader's side: whether the writer hands buffers at all (some listener is there).
    void setActive(bool active) { active_.store(active, std::memory_order_relaxed); }
    bool active() const { return active_.load(std::memory_order_relaxed); }

    // Writer (the capture thread): one buffer of 2048 frames; false when dropped.
    bool push(const int16_t* stereo, const SharedCapture& shared);
    // Reader: the oldest buffer, or null; `pop` releases it.
    const CaptureSlot* front() const;
    void pop();
    // Reader: clears the wake-up count (after reading the eventfd).
    int wakeFd() const { return fd_; }
    void drainWake();
    // Any thread: wakes the reader without a buffer (it then looks at its other work).
    void wake();

    uint64_t dropped() const { return dropped_.load(std::memory_order_relaxed); }
    uint64_t pushed() const { return pushed_.load(std::memory_order_relaxed); }

private:
    std::array<CaptureSlot, kSlots> slots_;
    std::atomic<uint32_t> head_{0};  // next slot the writer fills
    std::atomic<uint32_t> tail_{0};  // next slot the reader takes
    std::atomic<bool> active_{false};
    std::atomic<uint64_t> dropped_{0};
    std::atomic<uint64_t> pushed_{0};
    int fd_ = -1;
};

} // namespace kv::web
