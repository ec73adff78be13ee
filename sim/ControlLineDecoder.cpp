/*
 * Recovers bytes from the line sample by sample, keeping its place in the character in members so
 * that a block may end anywhere.
 */
#include "sim/ControlLineDecoder.h"

namespace kv::sim {

ControlLineDecoder::ControlLineDecoder(int sampleRate) : bitLength_(sampleRate / 4800 + 1) {}

void ControlLineDecoder::feed(const int16_t* stereo, int frames, std::vector<uint8_t>& bytes) {
    for (int i = 0; i < frames; ++i) {
        const bool mark = stereo[2 * i + 1] >= 0;
        if (!inCharacter_) {
            if (!mark && previousMark_) {
                inCharacter_ = true;
                position_ = 0;
                slot_ = 0;
                shift_ = 0;
            }
            previousMark_ = mark;
            if (!inCharacter_) continue;
        }
        // With 11 samples per bit the slots are read at offsets 5, 16, 27 and so on to 104 for the
        // stop bit. Ending there leaves half a bit to catch the next start edge.
        if (position_ == middleOf(slot_)) {
            if (slot_ == 0) {
                if (mark) inCharacter_ = false; // a glitch, not a start bit
            } else if (slot_ <= 8) {
                shift_ = static_cast<uint8_t>((shift_ >> 1) | (mark ? 0x80 : 0));
            } else {
                if (mark) bytes.push_back(shift_);
                inCharacter_ = false; // on a framing error wait for mark again
            }
            ++slot_;
        }
        ++position_;
        previousMark_ = mark;
    }
}

} // namespace kv::sim
