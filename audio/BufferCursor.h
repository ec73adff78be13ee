#pragma once
// Walks one buffer of a wave buffer set: made on the set's current buffer before
// NextBuffer(), it keeps pointing at that buffer afterwards.

#include <cstdint>

namespace kv {

template <class Set>
struct BufferCursor {
    explicit BufferCursor(Set& owner)
        : data(owner.currentData()), set(&owner), position(0), framesPerBuffer(owner.framesPerBuffer()) {}

    // Capture sets: the 16-bit value at `index` (frame n: 2n left/I, 2n+1 right/Q).
    int GetSample(int index) const { return set->GetSample(data, index); }
    // Playback sets: stores the low 16 bits of `value` at `byteOffset`.
    void PutSample(int byteOffset, int value) const { set->PutSample(data, byteOffset, value); }

    char* data;       // the buffer's first byte
    Set* set;         // the owning set
    int32_t position; // the walker's own position; starts at 0
    int32_t framesPerBuffer;
};

} // namespace kv
