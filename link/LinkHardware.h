#pragma once
// The receiver's hardware values the link sends with and remembers: the band value of each
// whole MHz, the control bits OR-ed into every control nibble, and what was sent last.
// Kept in the settings file; the program fills them in at start and reads them back at save.

#include <cstdint>

namespace kv {

inline constexpr int kBandTableEntries = 34;  // whole MHz 0..32; entry 33 unused
inline constexpr int32_t kNoControlNibble = 128;

struct LinkHardware {
    int16_t bandTable[kBandTableEntries] = {};
    int32_t extraControlBits = 0;
    int32_t controlNibble = kNoControlNibble;  // the control nibble sent last
    int32_t bandValue = 0;                     // the 9-bit band value sent last
};

} // namespace kv
