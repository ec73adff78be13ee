#pragma once
// Payloads of the commands the program sends to the receiver (bytes in hexadecimal):
//   Go                   ',' 'G'
//   Start                ',' 'F' 03 00 00
//   Information request  ',' 'A'
//   Band and controls    ',' 'F' 02 C V1 V0 00 00 00 00   C = nibble << 4 | IF gain
//   Frequency            ',' 'F' 01 W0 W1 W2 W3 W4 W5 00  LO tuning word, low byte first

#include <array>
#include <cstdint>

namespace kv {

inline constexpr std::array<uint8_t, 2> kGoPayload{',', 'G'};
inline constexpr std::array<uint8_t, 5> kStartPayload{',', 'F', 0x03, 0x00, 0x00};
inline constexpr std::array<uint8_t, 2> kInfoRequestPayload{',', 'A'};

// Band of a frequency: whole MHz, 0..32.
int32_t bandOf(int32_t frequencyHz);

// Control nibble as sent with a tuning: attenuator 1 ("ATT-10") sets bit 2, attenuator 2
// ("ATT-20") bit 1. Bit 3 is set for every band but 0.
int32_t tuningControlNibble(int32_t attenuator, int32_t extraControlBits, int32_t band);
// Control nibble as sent by a controls update alone: attenuator 1 sets bit 1, 2 sets bit 2
// (the receiver takes both forms). Bit 3 as above.
int32_t controlsOnlyNibble(int32_t attenuator, int32_t extraControlBits, int32_t band);

// The DDS tuning word for an LO frequency: f x 2^32 / 72 MHz, truncated toward zero.
int64_t tuningWord(int32_t frequencyHz);

std::array<uint8_t, 10> bandAndControlsPayload(int32_t nibble, int32_t ifGain, int16_t bandValue);
std::array<uint8_t, 10> frequencyPayload(int64_t word);

} // namespace kv
