#include "LineSignals.h"

namespace kv::sim::test {

namespace {

// CRC-16/XMODEM bit by bit (independent of the byte-wise form under test).
uint16_t crcBitwise(uint16_t crc, uint8_t byte) {
    crc ^= static_cast<uint16_t>(byte << 8);
    for (int i = 0; i < 8; ++i) crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021) : static_cast<uint16_t>(crc << 1);
    return crc;
}

} // namespace

std::vector<uint8_t> firstFramePayload(const std::vector<uint8_t>& bytes) {
    // The program's reply parser: hunt SYN DLE STX; DLE DLE -> DLE, DLE SUB -> DLE DLE,
    // DLE ETX ends the payload; then the CRC, high byte first.
    int state = 0;
    bool dle = false;
    uint32_t history = 0;
    uint16_t crc = 0, received = 0;
    std::vector<uint8_t> payload;
    for (uint8_t d : bytes) {
        if (state == 0) {
            if (((history << 8 | d) & 0xFFFFFF) == 0x161002) {
                payload.clear();
                dle = false;
                crc = 0;
                state = 1;
            }
        } else if (state == 1) {
            if (payload.size() >= 140) {
                state = 0;
            } else if (d == 0x10) {
                if (dle) {
                    dle = false;
                    payload.push_back(d);
                    crc = crcBitwise(crc, d);
                } else {
                    dle = true;
                }
            } else if (d == 0x1A && dle) {
                dle = false;
                for (int k = 0; k < 2; ++k) {
                    payload.push_back(0x10);
                    crc = crcBitwise(crc, 0x10);
                }
            } else if (d == 0x03 && dle) {
                state = 2;
            } else {
                payload.push_back(d);
                crc = crcBitwise(crc, d);
            }
        } else {
            if (dle) {
                dle = false;
                received = static_cast<uint16_t>(d << 8);
            } else {
                received |= d;
                if (received == crc) return payload;
                state = 0;
            }
        }
        history = (history << 8) | d;
    }
    return {};
}

} // namespace kv::sim::test
