#pragma once
// Control characters of the receiver link's frames (both directions).

#include <cstdint>

namespace kv {

inline constexpr uint8_t SYN = 0x16;  // preamble and idle filler
inline constexpr uint8_t DLE = 0x10;  // escape: DLE STX opens a frame, DLE ETX closes it
inline constexpr uint8_t STX = 0x02;
inline constexpr uint8_t ETX = 0x03;
inline constexpr uint8_t SUB = 0x1A;  // DLE SUB stands for two payload DLE bytes

} // namespace kv
