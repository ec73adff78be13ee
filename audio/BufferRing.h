#pragma once
// The eight buffers of a wave buffer set: one contiguous data block (buffer i at
// i * buffer bytes) and a header for each buffer.

#include "platform/sound/WaveStream.h"

#include <cstdint>
#include <memory>

namespace kv {

struct BufferRing {
    static constexpr int kBuffers = 8;

    explicit BufferRing(int32_t bufferBytes)
        : bufferBytes(bufferBytes), block(new char[static_cast<size_t>(bufferBytes) * kBuffers]()) {}

    char* bufferData(int i) const { return block.get() + static_cast<size_t>(i) * bufferBytes; }

    // Header i describes buffer i again, with flags and loops cleared.
    void arm(int i) {
        headers[i].data = bufferData(i);
        headers[i].length = static_cast<uint32_t>(bufferBytes);
        headers[i].bytesRecorded = 0;
        headers[i].flags.store(0, std::memory_order_relaxed);
        headers[i].loops = 0;
    }

    int32_t bufferBytes;
    std::unique_ptr<char[]> block;  // kBuffers * bufferBytes (65536 for 2048 stereo 16-bit frames)
    WaveHeader headers[kBuffers];
};

} // namespace kv
