/*
 * Runs one open capture or playback stream on top of a backend that is either PortAudio or a
 * virtual device. open() builds the backend, and queue(), start() and reset() then drive it and
 * its buffer queue until close() or the destructor takes it away. A null backend_ means closed:
 * calls that need the device return kSoundInvalidHandle, and the counters read 0. lock_ is held
 * around the uses of backend_ after open(), so a call from another thread cannot meet a
 * half-closed stream.
 */
#include "platform/sound/WaveStream.h"

#include "platform/sound/StreamBackend.h"

namespace kv {

WaveStream::WaveStream(int device, SoundDirection direction, const WaveFormat& format)
    : device_(device), direction_(direction), format_(format) {}

WaveStream::~WaveStream() {
    close();
}

// The new stream is built in a local pointer and moved to the caller only after the last step has
// worked. On an earlier return the local one is destroyed, and its destructor closes whatever
// backend was already made.
SoundResult WaveStream::open(std::unique_ptr<WaveStream>& stream, int device, SoundDirection direction,
                             const WaveFormat& format, AutoResetEvent& bufferDone,
                             const StreamBuffering& buffering) {
    stream.reset();
    SoundResult r = querySoundFormat(device, direction, format);
    if (r != kSoundOk)
        return r;
    ListedDevice listed;
    if (!listedSoundDevice(device, listed))
        return kSoundBadDevice;
    std::unique_ptr<WaveStream> s(new WaveStream(device, direction, format));
    // A listed device with a negative PortAudio index is a virtual one; index 0 is a valid
    // PortAudio device. The buffering request goes to PortAudio only.
    r = listed.portAudioIndex >= 0 ? openPortAudioBackend(s->backend_, listed, direction, format, bufferDone, buffering)
                                   : openVirtualBackend(s->backend_, listed, direction, format, bufferDone);
    if (r != kSoundOk)
        return r;
    // Playback runs from the open on (silence until buffers come); capture waits for start().
    if (direction == SoundDirection::Output) {
        r = s->backend_->run();
        if (r != kSoundOk)
            return r;
    }
    stream = std::move(s);
    return kSoundOk;
}

SoundResult WaveStream::prepare(WaveHeader& header) {
    header.flags.fetch_or(kHeaderPrepared, std::memory_order_relaxed);
    return kSoundOk;
}

// The queue is searched under the lock, and the flag is cleared only if the header is not in it.
// Once the stream is closed there is no queue, so the flag is simply cleared.
SoundResult WaveStream::unprepare(WaveHeader& header) {
    std::lock_guard<std::mutex> hold(lock_);
    if (backend_ && backend_->queue().contains(header))
        return kSoundStillPlaying;
    header.flags.fetch_and(~kHeaderPrepared, std::memory_order_relaxed);
    return kSoundOk;
}

SoundResult WaveStream::queue(WaveHeader& header) {
    std::lock_guard<std::mutex> hold(lock_);
    if (!backend_)
        return kSoundInvalidHandle;
    return backend_->queue().add(header);
}

SoundResult WaveStream::start() {
    std::lock_guard<std::mutex> hold(lock_);
    if (!backend_)
        return kSoundInvalidHandle;
    return backend_->run();
}

SoundResult WaveStream::reset() {
    std::lock_guard<std::mutex> hold(lock_);
    if (!backend_)
        return kSoundInvalidHandle;
    // The device is halted before the queue is emptied, and the buffers are handed back even if
    // halting fails. Playback is started again only after a successful halt, so a halt error
    // reaches the caller.
    SoundResult r = backend_->halt();
    backend_->queue().completeAll();
    if (r == kSoundOk && direction_ == SoundDirection::Output)
        r = backend_->run();
    return r;
}

SoundResult WaveStream::restartPlaybackAfter(std::chrono::microseconds lead) {
    std::lock_guard<std::mutex> hold(lock_);
    if (!backend_)
        return kSoundInvalidHandle;
    // Only playback can be restarted this way; a capture stream gets kSoundError and keeps its
    // queue.
    if (direction_ != SoundDirection::Output)
        return kSoundError;
    backend_->queue().restartAfter(lead, backend_->latencySeconds(), format_.sampleRate);
    return kSoundOk;
}

int64_t WaveStream::framesAhead() const {
    std::lock_guard<std::mutex> hold(lock_);
    return backend_ && direction_ == SoundDirection::Output ? backend_->queue().framesAhead() : 0;
}

SoundResult WaveStream::close() {
    std::lock_guard<std::mutex> hold(lock_);
    if (!backend_)
        return kSoundInvalidHandle;
    // Buffers still queued are handed back done rather than left with a closed device.
    backend_->close();
    // The queue belongs to the backend, so its buffers are handed back before backend_ is
    // released.
    backend_->queue().completeAll();
    backend_.reset();
    return kSoundOk;
}

double WaveStream::deviceLatencySeconds() const {
    std::lock_guard<std::mutex> hold(lock_);
    return backend_ ? backend_->latencySeconds() : 0.0;
}

int64_t WaveStream::deviceXruns() const {
    std::lock_guard<std::mutex> hold(lock_);
    return backend_ ? backend_->xruns() : 0;
}

int64_t WaveStream::lostFrames() const {
    std::lock_guard<std::mutex> hold(lock_);
    return backend_ ? backend_->queue().lostFrames() : 0;
}

} // namespace kv
