#pragma once
// The newest value of a plain record, handed from a writer thread to one reader thread
// without the reader ever waiting: a triple buffer. The writer fills its own slot and
// swaps it with the middle slot in one atomic exchange; the reader, when the middle slot
// is newer than its own, swaps its slot with the middle one. Neither side copies the
// other's slot and neither takes a lock the other holds, so a reader that falls behind
// just sees the newest value next time (the ones in between are lost).
//
// Writers on several threads take `writeLock_` among themselves; the reader never takes
// it. The record must be default constructible; it is kept three times.

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

namespace kv {

template <class T>
class LatestValue {
public:
    LatestValue() = default;
    LatestValue(const LatestValue&) = delete;
    LatestValue& operator=(const LatestValue&) = delete;

    // Writer: `fill(T& slot)` writes the writer's slot (which holds the value published
    // two publications ago, or the default), which is then published.
    template <class Fill>
    void update(Fill&& fill) {
        std::lock_guard hold(writeLock_);
        fill(slots_[back_]);
        back_ = middle_.exchange(static_cast<uint8_t>(back_ | kFresh), std::memory_order_acq_rel) & kIndex;
    }
    void publish(const T& value) {
        update([&value](T& slot) { slot = value; });
    }

    // Reader: takes the newest published value if there is one; true when it did.
    bool refresh() {
        if ((middle_.load(std::memory_order_relaxed) & kFresh) == 0) return false;
        front_ = middle_.exchange(front_, std::memory_order_acq_rel) & kIndex;
        return true;
    }
    // Reader: the value taken by the last refresh (the default before any).
    const T& current() const { return slots_[front_]; }

private:
    static constexpr uint8_t kIndex = 3;
    static constexpr uint8_t kFresh = 4;

    std::array<T, 3> slots_{};
    std::mutex writeLock_;
    uint8_t back_ = 0;                   // the writer's slot (under writeLock_)
    std::atomic<uint8_t> middle_{1};     // the slot in between, with kFresh when unread
    uint8_t front_ = 2;                  // the reader's slot
};

} // namespace kv
