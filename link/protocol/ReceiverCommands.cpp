/*
 * Computes the band, control nibble and tuning word and packs them into ten-byte command payloads.
 * The functions depend on their arguments alone and keep no state; a nibble goes into
 * bandAndControlsPayload, a tuning word into frequencyPayload.
 */
#include "link/protocol/ReceiverCommands.h"

#include <algorithm>
#include <cmath>

namespace kv {

namespace {

constexpr int32_t kBandBit = 8;

int32_t withBandBit(int32_t nibble, int32_t band) {
    return band == 0 ? (nibble & ~kBandBit) : (nibble | kBandBit);
}

} // namespace

int32_t bandOf(int32_t frequencyHz) { return std::clamp(frequencyHz / 1000000, 0, 32); }

int32_t tuningControlNibble(int32_t attenuator, int32_t extraControlBits, int32_t band) {
    // Swaps the two attenuator bits: in band 14 with no extra bits, attenuator 1 gives 12 and 2
    // gives 10; controlsOnlyNibble gives 10 and 12.
    const int32_t nibble = extraControlBits | (attenuator & 2) | ((attenuator & 1) << 2) | kBandBit;
    return withBandBit(nibble, band);
}

int32_t controlsOnlyNibble(int32_t attenuator, int32_t extraControlBits, int32_t band) {
    const int32_t nibble = ((attenuator & 3) * 2 + kBandBit) | extraControlBits;
    return withBandBit(nibble, band);
}

int64_t tuningWord(int32_t frequencyHz) {
    // 429496.7296 x 10000 = 2^32. Kept in this order, in double precision, so that the
    // truncated word is the same for every frequency as the receiver has always been sent.
    const double word = (frequencyHz / 1000.0) / 72000.0 * 429496.7296 * 10000.0;
    return static_cast<int64_t>(word);
}

std::array<uint8_t, 10> bandAndControlsPayload(int32_t nibble, int32_t ifGain, int16_t bandValue) {
    // The gain must stay within 0..15 or it spills into the nibble: nibble 10 with gain 3 gives
    // 0xA3.
    const auto control = static_cast<uint8_t>((nibble << 4) | ifGain);
    const auto value = static_cast<uint16_t>(bandValue);
    return {',', 'F', 0x02, control, static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value & 0xFF), 0, 0, 0, 0};
}

std::array<uint8_t, 10> frequencyPayload(int64_t word) {
    std::array<uint8_t, 10> p{',', 'F', 0x01};
    for (int i = 0; i < 6; ++i) p[3 + i] = static_cast<uint8_t>(static_cast<uint64_t>(word) >> (8 * i));
    p[9] = 0;
    return p;
}

} // namespace kv
