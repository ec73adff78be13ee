#pragma once
// Test helper: reads the outbound line of modulated playback blocks back into bytes and
// the sample index where each character's start bit begins.

#include "link/protocol/LinkQueues.h"

#include <cstdint>
#include <vector>

namespace kv::test {

struct DecodedChar {
    int startSample;  // frame index of the start bit within its block
    uint8_t byte;
    bool stopBitsIntact;  // all 3 stop bits fully inside the block
};

// Decodes the right channel of one block as the modulator lays it out: characters start
// on a space after mark; each bit lasts samplesPerBit + 1 samples and is read mid-bit.
inline std::vector<DecodedChar> decodeBlock(const int16_t* stereo, int samplesPerBit) {
    std::vector<DecodedChar> out;
    const int bit = samplesPerBit + 1;
    int n = 0;
    while (n < kLinkBlockFrames) {
        if (stereo[2 * n + 1] != kSpaceLevel) {
            ++n;
            continue;
        }
        uint8_t byte = 0;
        for (int b = 0; b < 8; ++b) {
            const int at = n + bit * (1 + b) + bit / 2;
            if (at < kLinkBlockFrames && stereo[2 * at + 1] == kMarkLevel) byte |= uint8_t(1u << b);
        }
        out.push_back({n, byte, n + 12 * bit <= kLinkBlockFrames});
        n += 12 * bit;
    }
    return out;
}

} // namespace kv::test
