#pragma once
// The queue of demodulated samples of one output channel, from the receive processing
// (audio input thread) to the audio output thread. The two threads run on two sound devices
// whose clocks are not locked together; the ring grows by doubling while the producer runs
// ahead (256 up to 131072 elements, 1 MiB) and is never shrunk. Every put and get takes the
// queue's own lock.

#include "platform/core/CriticalSection.h"

#include <cstdint>

namespace kv {

class fifo_sample {
public:
    static constexpr int32_t kInitialCapacity = 256;
    // Growth is refused above this capacity, so 131072 is the largest ring.
    static constexpr int32_t kLargestGrowableCapacity = 76799;

    fifo_sample();
    virtual ~fifo_sample();
    fifo_sample(const fifo_sample&) = delete;
    fifo_sample& operator=(const fifo_sample&) = delete;

    // Appends `count` values, growing the ring as needed. When the ring cannot grow far
    // enough, the whole put is dropped and the queue stays as it was.
    void put(const double* values, int count);

    // Takes the oldest `count` values in order, or, if fewer are queued, nothing (false).
    bool get(double* values, int count);

    // Snapshots for judging the fill level (queued = capacity - free count); read without
    // the lock, so they may be a put or get out of date.
    int32_t capacitySnapshot() const;
    int32_t freeCountSnapshot() const;
    int32_t queuedSnapshot() const { return capacitySnapshot() - freeCountSnapshot(); }

private:
    bool grow();  // lock held; false when the ring is already at its largest

    double* items;      // ring storage, `capacity` elements
    int32_t capacity;   // 256 * 2^n, at most 131072
    int32_t writeIndex;
    int32_t readIndex;
    int32_t freeCount;  // elements that may still be written
    CriticalSection lock;
};

} // namespace kv
