#pragma once
// An open capture or playback stream on one device of the sound device list. Buffers are
// handed to the stream as headers; the stream fills (capture) or plays (playback) them in
// queue order, sets the done flag of each one as it completes and sets the stream's
// event, so that the owner's thread wakes up and handles every done buffer.
//
// A capture stream records only between start() and reset(); while no buffer is queued
// the captured frames are lost (and counted). A playback stream plays from open() on and
// plays silence while no buffer is queued (also counted).

#include "platform/core/AutoResetEvent.h"
#include "platform/sound/SoundDevices.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>

namespace kv {

// Header flags.
inline constexpr uint32_t kHeaderDone = 0x01;      // completed by the device
inline constexpr uint32_t kHeaderPrepared = 0x02;  // prepared for the stream
inline constexpr uint32_t kHeaderInQueue = 0x10;   // waiting in the device's queue

// One buffer handed to a stream. The owner keeps the header and its data alive while the
// header is queued. `flags` is written by the stream's own thread; read it with isDone().
struct WaveHeader {
    char* data = nullptr;
    uint32_t length = 0;         // bytes; a whole number of frames
    uint32_t bytesRecorded = 0;  // capture: bytes filled when the buffer was completed
    std::atomic<uint32_t> flags{0};
    uint32_t loops = 0;          // kept for the owner; the stream does not repeat buffers

    bool isDone() const { return (flags.load(std::memory_order_acquire) & kHeaderDone) != 0; }
};

class StreamBackend;

class WaveStream {
public:
    // Opens device `device` of the list for `direction` with `format` (PCM, 16 bits).
    // `bufferDone` is set on every completed buffer; it must outlive the stream. Returns
    // kSoundOk and fills `stream`, or the result of the failure (kSoundBusy when the device
    // is in use already) and leaves `stream` empty.
    // `buffering` is what the device side is asked to hold (virtual devices keep their own).
    static SoundResult open(std::unique_ptr<WaveStream>& stream, int device, SoundDirection direction,
                            const WaveFormat& format, AutoResetEvent& bufferDone,
                            const StreamBuffering& buffering = {});

    ~WaveStream();  // resets and closes the stream if still open
    WaveStream(const WaveStream&) = delete;
    WaveStream& operator=(const WaveStream&) = delete;

    SoundResult prepare(WaveHeader& header);    // sets the prepared flag
    SoundResult unprepare(WaveHeader& header);  // kSoundStillPlaying while it is queued
    // Adds a prepared header to the end of the queue (capture: to be filled; playback: to be
    // played); clears its done flag.
    SoundResult queue(WaveHeader& header);
    SoundResult start();   // capture: begins recording into the queued buffers
    // Stops recording or playing and returns every queued buffer at once with its done flag
    // set (capture: bytesRecorded tells how much of it was filled). Playback goes on with
    // buffers queued later; capture needs start() again.
    SoundResult reset();
    // Playback: returns every queued buffer done, unplayed, without stopping the device,
    // and has the next buffer queued heard `lead` plus the device's usual latency after now
    // (silence until then), by the device's own report of when its frames are heard. Lets
    // the owner place its first block a fixed time after it came, whatever the device's phase.
    SoundResult restartPlaybackAfter(std::chrono::microseconds lead);
    // Playback: frames still to be taken before the device side plays silence.
    int64_t framesAhead() const;
    // Closes the stream; kSoundStillPlaying while buffers are queued (reset first).
    SoundResult close();

    int device() const { return device_; }
    SoundDirection direction() const { return direction_; }
    const WaveFormat& format() const { return format_; }

    // Frames lost since open: capture frames that found no queued buffer, playback frames
    // played as silence because no buffer was queued (counted from the first queued buffer on).
    int64_t lostFrames() const;
    // Seconds of audio the device side holds beyond the queued buffers, as it reports them
    // (0 for the virtual devices, which hold none).
    double deviceLatencySeconds() const;
    // Times the device side itself ran dry (playback) or over (capture): a gap the queued
    // buffers could not prevent.
    int64_t deviceXruns() const;

private:
    WaveStream(int device, SoundDirection direction, const WaveFormat& format);
    int device_;
    SoundDirection direction_;
    WaveFormat format_;
    // Guards backend_: the owner's worker may hand a buffer back while the main thread
    // closes the stream.
    mutable std::mutex lock_;
    std::unique_ptr<StreamBackend> backend_;
};

} // namespace kv
