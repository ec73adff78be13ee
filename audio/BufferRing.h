#pragma once
// What the capture and the playback buffer sets share: the PCM format of their stream and
// the ring of eight buffers (one contiguous data block, buffer i at i * buffer bytes, and a
// header for each buffer), with the index of the buffer that completes next.

#include "platform/sound/WaveStream.h"

#include <cstdint>
#include <memory>

namespace kv {

struct BufferRing {
    static constexpr int kBuffers = 8;

    BufferRing(int32_t framesPerBuffer, int32_t sampleRate, int32_t channels, int32_t bitsPerSample)
        : rate(sampleRate), frames(framesPerBuffer), channels(channels), bitsPerSample(bitsPerSample),
          bytesPerFrame(channels * bitsPerSample / 8), bufferBytes(framesPerBuffer * bytesPerFrame),
          block(new char[static_cast<size_t>(bufferBytes) * kBuffers]()) {}

    char* bufferData(int i) const { return block.get() + static_cast<size_t>(i) * bufferBytes; }

    // PCM at `rate` with the ring's channels and bits.
    WaveFormat format() const {
        WaveFormat f;
        f.sampleRate = rate;
        f.channels = channels;
        f.bitsPerSample = bitsPerSample;
        return f;
    }

    // Header i describes buffer i again, with flags and loops cleared.
    void arm(int i) {
        headers[i].data = bufferData(i);
        headers[i].length = static_cast<uint32_t>(bufferBytes);
        headers[i].bytesRecorded = 0;
        headers[i].flags.store(0, std::memory_order_relaxed);
        headers[i].loops = 0;
    }

    // Arms header i and hands it to `device` (if any): prepared and queued; the stream
    // refuses it once it is closed.
    void queue(WaveStream* device, int i) {
        arm(i);
        if (device == nullptr)
            return;
        device->prepare(headers[i]);
        device->queue(headers[i]);
    }

    int32_t rate;            // Hz; the settings' rate, copied at every open
    int32_t frames;          // per buffer (2048 in all uses)
    int32_t channels;
    int32_t bitsPerSample;
    int32_t bytesPerFrame;
    int32_t bufferBytes;     // frames * bytesPerFrame (8192 for 2048 stereo 16-bit frames)
    int32_t current = 0;     // the buffer expected to complete next, 0..7
    std::unique_ptr<char[]> block;  // kBuffers * bufferBytes
    WaveHeader headers[kBuffers];
};

} // namespace kv
