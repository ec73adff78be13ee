#pragma once
// What carries frames between a device and an open stream's buffer queue (internal to the
// sound layer): a PortAudio callback stream, or the clock thread of a virtual device.

#include "platform/sound/BufferQueue.h"
#include "platform/sound/SoundSystem.h"

#include <memory>

namespace kv {

class StreamBackend {
public:
    virtual ~StreamBackend() = default;
    virtual SoundResult run() = 0;   // frames start to flow
    virtual SoundResult halt() = 0;  // no more frames flow once it returns
    // Halted first; releases the device. kSoundDeviceLost when the device went away: the
    // stream is then left to the process end.
    virtual SoundResult close() = 0;
    // The buffers queued on this stream.
    virtual BufferQueue& queue() = 0;
    // Seconds the device side holds beyond our queue, as the device reports it.
    virtual double latencySeconds() const { return 0; }
    // Times the device reported it ran dry (playback) or over (capture) between callbacks.
    virtual int64_t xruns() const { return 0; }

protected:
    StreamBackend() = default;
};

SoundResult openPortAudioBackend(std::unique_ptr<StreamBackend>& backend, const ListedDevice& device,
                                 SoundDirection direction, const WaveFormat& format, AutoResetEvent& bufferDone,
                                 const StreamBuffering& buffering);
SoundResult openVirtualBackend(std::unique_ptr<StreamBackend>& backend, const ListedDevice& device,
                               SoundDirection direction, const WaveFormat& format, AutoResetEvent& bufferDone);

} // namespace kv
