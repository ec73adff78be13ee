#pragma once
// The receiver's UART on its control input: the right channel of the playback stream the
// program sends to the receiver's audio device. Mark (1) is a positive level, space (0) a
// negative one; a character is one start bit, eight data bits least significant first and
// at least one stop bit, each bit (sampleRate / 4800 + 1) samples long. The sender starts
// its characters on sample boundaries, so the first space sample after mark is the start
// edge and every later bit is read at its middle. Like WireFormat.h, written apart from
// the program's own line coding on purpose, so that it can catch the program's faults.

#include <cstdint>
#include <vector>

namespace kv::sim {

class ControlLineDecoder {
public:
    explicit ControlLineDecoder(int sampleRate);

    // Samples per bit on the line: 11 at 48000 Hz, 10 at 44100, 5 at 22050, 3 at 11025.
    int bitLength() const { return bitLength_; }

    // Decodes `frames` interleaved stereo frames (right channel) and appends every byte
    // whose stop bit is mark. A character may span two calls.
    void feed(const int16_t* stereo, int frames, std::vector<uint8_t>& bytes);

private:
    // Sample offset from the start edge of the middle of bit slot k (0 start, 1..8 data,
    // 9 stop).
    int middleOf(int slot) const { return ((2 * slot + 1) * bitLength_) / 2; }

    int bitLength_;
    bool inCharacter_ = false;
    bool previousMark_ = true; // a block may open with a start bit
    int position_ = 0;         // samples since the start edge
    int slot_ = 0;             // next bit slot to read
    uint8_t shift_ = 0;
};

} // namespace kv::sim
