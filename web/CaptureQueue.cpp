/*
 * Moves captured buffers between two threads through a lock-free ring: push copies a buffer into a
 * slot and publishes it by advancing head_, while front looks at the oldest slot and pop frees it
 * by advancing tail_.
 */
#include "web/CaptureQueue.h"

#include <cstring>
#include <sys/eventfd.h>
#include <unistd.h>

namespace kv::web {

CaptureQueue::CaptureQueue() : fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

CaptureQueue::~CaptureQueue() {
    if (fd_ >= 0) ::close(fd_);
}

bool CaptureQueue::push(const int16_t* stereo, const SharedCapture& shared) {
    const uint32_t head = head_.load(std::memory_order_relaxed);
    // Both counters run on without a modulo, so unsigned subtraction gives the fill even across a
    // wrap: head 2 with tail 4294967294 means 4 buffers.
    if (head - tail_.load(std::memory_order_acquire) >= kSlots) {
        dropped_.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    CaptureSlot& slot = slots_[head % kSlots];
    slot.shared = shared;
    std::memcpy(slot.frames, stereo, sizeof slot.frames);
    // The release store comes after the copy, so a reader that sees the new head also sees the
    // whole slot.
    head_.store(head + 1, std::memory_order_release);
    pushed_.fetch_add(1, std::memory_order_relaxed);
    wake();
    return true;
}

void CaptureQueue::wake() {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(fd_, &one, sizeof one);
}

const CaptureSlot* CaptureQueue::front() const {
    const uint32_t tail = tail_.load(std::memory_order_relaxed);
    if (tail == head_.load(std::memory_order_acquire)) return nullptr;
    return &slots_[tail % kSlots];
}

void CaptureQueue::pop() {
    tail_.store(tail_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}

void CaptureQueue::drainWake() {
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t n = ::read(fd_, &count, sizeof count);
}

} // namespace kv::web
