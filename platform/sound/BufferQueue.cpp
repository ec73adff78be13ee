/*
 * Moves audio bytes between a device's blocks and a FIFO of caller-owned buffers, which the queue
 * refers to by pointer. Callers append with add; the device side drains or fills the front buffer
 * through capture or play, and offset_ carries the position within it from one call to the next.
 * Finished buffers leave through completeFront, which publishes the flags and sets the event. One
 * mutex covers the queue, offset, counters and lead-in, so a restart or detach can't interleave
 * with a device block.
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
    // Whole-frame lengths keep offset_ on a frame boundary, and a zero length would leave a front
    // buffer that no copy step completes.
    if (header.data == nullptr || header.length == 0 || header.length % bytesPerFrame_ != 0)
        return kSoundError;
    std::lock_guard<std::mutex> hold(lock_);
    if (bufferDone_ == nullptr)
        return kSoundDeviceLost;
    if (std::find(queue_.begin(), queue_.end(), &header) != queue_.end())
        return kSoundStillPlaying;
    header.bytesRecorded = 0;
    header.flags.store((header.flags.load(std::memory_order_relaxed) & ~kHeaderDone) | kHeaderInQueue,
                       std::memory_order_release);
    queue_.push_back(&header);
    everQueued_ = true;
    return kSoundOk;
}

void BufferQueue::completeFront() {
    WaveHeader* header = queue_.front();
    queue_.pop_front();
    // A filled or played-out buffer reports its full length, one cut short by completeAll or
    // restartAfter only the bytes moved so far.
    header->bytesRecorded = offset_;
    offset_ = 0;
    uint32_t flags = header->flags.load(std::memory_order_relaxed);
    // The release store comes after bytesRecorded, so a thread that sees the done flag with an
    // acquire load also sees the count and the captured data.
    header->flags.store((flags & ~kHeaderInQueue) | kHeaderDone, std::memory_order_release);
    bufferDone_->set();
}

void BufferQueue::capture(const char* frames, int frameCount) {
    std::lock_guard<std::mutex> hold(lock_);
    size_t bytes = static_cast<size_t>(frameCount) * bytesPerFrame_;
    while (bytes > 0 && !queue_.empty()) {
        WaveHeader* header = queue_.front();
        // With 4-byte frames and two 400-byte buffers, 150 frames (600 bytes) complete the first
        // and leave offset_ at 200 in the second.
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

void BufferQueue::play(char* frames, int frameCount, double secondsToDevice) {
    std::lock_guard<std::mutex> hold(lock_);
    if (restarting_) {
        restarting_ = false;
        // Without a reported time, deviceSeconds_ cancels the same term in heardAt_, leaving the
        // lead minus the time already passed.
        const double toDevice = secondsToDevice >= 0 ? secondsToDevice : deviceSeconds_;
        const auto heard = std::chrono::steady_clock::now() +
                           std::chrono::microseconds(static_cast<int64_t>(toDevice * 1e6));
        const int64_t micros = std::chrono::duration_cast<std::chrono::microseconds>(heardAt_ - heard).count();
        // If heardAt_ is 30 ms later than this block is heard, 48000 Hz gives 30000 * 48000 /
        // 1000000 = 1440 silent frames; a moment already past gives none.
        leadIn_ = std::max<int64_t>(0, micros * sampleRate_ / 1000000);
    }
    size_t bytes = static_cast<size_t>(frameCount) * bytesPerFrame_;
    if (leadIn_ > 0) {
        const int64_t silent = std::min<int64_t>(leadIn_, frameCount);
        const size_t step = static_cast<size_t>(silent) * bytesPerFrame_;
        std::memset(frames, 0, step);
        frames += step;
        bytes -= step;
        leadIn_ -= silent;
    }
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
    // Lead-in silence was already subtracted from bytes, so only a shortage of queued data counts
    // as lost.
    if (everQueued_)
        lostFrames_ += static_cast<int64_t>(bytes / bytesPerFrame_);
}

void BufferQueue::completeAll() {
    std::lock_guard<std::mutex> hold(lock_);
    while (!queue_.empty())
        completeFront();
}

void BufferQueue::restartAfter(std::chrono::microseconds lead, double deviceSeconds, int sampleRate) {
    std::lock_guard<std::mutex> hold(lock_);
    while (!queue_.empty())
        completeFront();
    heardAt_ = std::chrono::steady_clock::now() + lead +
               std::chrono::microseconds(static_cast<int64_t>(std::max(deviceSeconds, 0.0) * 1e6));
    deviceSeconds_ = std::max(deviceSeconds, 0.0);
    sampleRate_ = std::max(sampleRate, 0);
    // Until the device side's next call: as much silence as the lead, its longest.
    leadIn_ = std::chrono::duration_cast<std::chrono::microseconds>(lead).count() * sampleRate_ / 1000000;
    restarting_ = true;
}

int64_t BufferQueue::framesAhead() {
    std::lock_guard<std::mutex> hold(lock_);
    // Two 400-byte buffers with 100 bytes played leave 700 bytes, or 175 four-byte frames, plus
    // the lead-in.
    int64_t bytes = -static_cast<int64_t>(offset_);
    for (const WaveHeader* header : queue_)
        bytes += header->length;
    return leadIn_ + bytes / bytesPerFrame_;
}

void BufferQueue::detach() {
    std::lock_guard<std::mutex> hold(lock_);
    queue_.clear();
    offset_ = 0;
    // With the queue emptied and add refusing on null, completeFront can't reach the missing
    // event.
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
