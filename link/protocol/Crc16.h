#pragma once
// CRC-16 of the receiver link: polynomial 0x1021, initial value 0, no reflection, no final
// XOR (the XMODEM parameters; "123456789" gives 0x31C3).

#include <cstddef>
#include <cstdint>

namespace kv {

// One data byte into the CRC without a bit loop: the table-free form of the 0x1021
// polynomial, which folds the four feedback taps of the byte into three shifts.
inline constexpr uint16_t crc16Update(uint16_t crc, uint8_t byte) {
    crc = static_cast<uint16_t>((crc >> 8) | (crc << 8));
    crc ^= byte;
    crc ^= static_cast<uint16_t>((crc & 0xFF) >> 4);
    crc ^= static_cast<uint16_t>(crc << 12);
    crc ^= static_cast<uint16_t>((crc & 0xFF) << 5);
    return crc;
}

inline constexpr uint16_t crc16(const uint8_t* bytes, size_t count) {
    uint16_t crc = 0;
    for (size_t i = 0; i < count; ++i) crc = crc16Update(crc, bytes[i]);
    return crc;
}

} // namespace kv
