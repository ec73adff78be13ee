/*
 * Moves audio between blocks of frames and a queue of caller-owned buffers, filling them on
 * capture and draining them on playback. Buffers are worked through in the order they were added,
 * and each finished one is marked done and the event set. One mutex guards the queue, the offset
 * into the front buffer and the count of lost frames. The queue holds bare pointers, so a header
 * and its data must stay alive until completed or detached.
 */
#include "platform/sound/BufferQueue.h"

#include <algorithm>
#include <cstring>

namespace kv {

BufferQueue::BufferQueue(int bytesPerFrame, AutoResetEvent& bufferDone)
    : bytesPerFrame_(bytesPerFrame), bufferDone_(&bufferDone) {}

SoundResult BufferQueue::add(WaveHeader& header) {
    if (!(header.flags.load(std::memory_order_relaxed) & kHeaderPrepared))
        return kSoundUnprepared;
    // Whole frames only, so that no frame straddles two buffers: with 4-byte frames a length of
    // 1002 is refused.
    if (header.data == nullptr || header.length == 0 || header.length % bytesPerFrame_ != 0)
        return kSoundError;
    std::lock_guard<std::mutex> hold(lock_);
    if (bufferDone_ == nullptr)
        return kSoundDeviceLost;
    if (std::find(queue_.begin(), queue_.end(), &header) != queue_.end())
        return kSoundStillPlaying;
    header.bytesRecorded = 0;
    // One store clears the old done mark and sets the queued mark, so no reader sees a state in
    // between.
    header.flags.store((header.flags.load(std::memory_order_relaxed) & ~kHeaderDone) | kHeaderInQueue,
                       std::memory_order_release);
    queue_.push_back(&header);
    everQueued_ = true;
    return kSoundOk;
}

// Needs lock_ held and a non-empty queue, which also means the event is still attached. The byte
// count is written before the release store, so a thread that sees the done flag with an acquire
// load also sees the final count.
void BufferQueue::completeFront() {
    WaveHeader* header = queue_.front();
    queue_.pop_front();
    header->bytesRecorded = offset_;
    offset_ = 0;
    uint32_t flags = header->flags.load(std::memory_order_relaxed);
    header->flags.store((flags & ~kHeaderInQueue) | kHeaderDone, std::memory_order_release);
    bufferDone_->set();
}

void BufferQueue::capture(const char* frames, int frameCount) {
    std::lock_guard<std::mutex> hold(lock_);
    size_t bytes = static_cast<size_t>(frameCount) * bytesPerFrame_;
    // A block may span buffers: 1200 bytes into two empty 1000-byte buffers complete the first and
    // leave offset_ at 200 in the second.
    while (bytes > 0 && !queue_.empty()) {
        WaveHeader* header = queue_.front();
        size_t step = std::min<size_t>(bytes, header->length - offset_);
        std::memcpy(header->data + offset_, frames, step);
        frames += step;
        bytes -= step;
        offset_ += static_cast<uint32_t>(step);
        if (offset_ == header->length)
            completeFront();
    }
    lostFrames_ += static_cast<int64_t>(bytes / bytesPerFrame_);
}

void BufferQueue::play(char* frames, int frameCount) {
    std::lock_guard<std::mutex> hold(lock_);
    size_t bytes = static_cast<size_t>(frameCount) * bytesPerFrame_;
    while (bytes > 0 && !queue_.empty()) {
        WaveHeader* header = queue_.front();
        size_t step = std::min<size_t>(bytes, header->length - offset_);
        std::memcpy(frames, header->data + offset_, step);
        frames += step;
        bytes -= step;
        offset_ += static_cast<uint32_t>(step);
        if (offset_ == header->length)
            completeFront();
    }
    std::memset(frames, 0, bytes);
    // Silence before the first buffer was ever added is not counted as lost.
    if (everQueued_)
        lostFrames_ += static_cast<int64_t>(bytes / bytesPerFrame_);
}

// A partly processed front buffer reports the bytes reached so far, the ones behind it 0.
void BufferQueue::completeAll() {
    std::lock_guard<std::mutex> hold(lock_);
    while (!queue_.empty())
        completeFront();
}

// Buffers are dropped without a done mark or a signal, and later calls to add report the device as
// lost.
void BufferQueue::detach() {
    std::lock_guard<std::mutex> hold(lock_);
    queue_.clear();
    offset_ = 0;
    bufferDone_ = nullptr;
}

bool BufferQueue::contains(const WaveHeader& header) {
    std::lock_guard<std::mutex> hold(lock_);
    return std::find(queue_.begin(), queue_.end(), &header) != queue_.end();
}

int64_t BufferQueue::lostFrames() {
    std::lock_guard<std::mutex> hold(lock_);
    return lostFrames_;
}

} // namespace kv
