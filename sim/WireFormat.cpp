/*
 * Turns payloads into link frames and received bytes back into payloads. Both directions compute
 * the CRC over the payload before stuffing, so the parser unstuffs into its own buffer first and
 * compares at the last byte. The parser keeps its place between calls, so a frame may arrive in
 * pieces of any size.
 */
#include "sim/WireFormat.h"

#include <cstddef>

namespace kv::sim {

uint16_t crc16Update(uint16_t crc, uint8_t byte) {
    // Byte-wise form of the 0x1021 polynomial without a bit loop.
    uint16_t c = static_cast<uint16_t>((crc >> 8) | (crc << 8));
    // Example: crc 0 and byte 0x01 give 0x0001 here, 0x1001 after the shift by 12 and 0x1021 after
    // the shift by 5, the polynomial itself.
    c ^= byte;
    c ^= static_cast<uint16_t>((c & 0xFF) >> 4);
    c ^= static_cast<uint16_t>(c << 12);
    c ^= static_cast<uint16_t>((c & 0xFF) << 5);
    return c;
}

uint16_t crc16(const uint8_t* data, int length) {
    uint16_t crc = 0;
    for (int i = 0; i < length; ++i) crc = crc16Update(crc, data[i]);
    return crc;
}

std::vector<uint8_t> buildFrame(const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> frame = {SYN, SYN, SYN, SYN, DLE, STX};
    const size_t n = payload.size();
    for (size_t i = 0; i < n; ++i) {
        const uint8_t b = payload[i];
        if (b != DLE) {
            // Pairs are taken from the left: three DLE in a row become DLE SUB, then DLE DLE.
            frame.push_back(b);
        } else if (i + 1 < n && payload[i + 1] == DLE) {
            frame.push_back(DLE);
            frame.push_back(SUB);
            ++i;
        } else {
            frame.push_back(DLE);
            frame.push_back(DLE);
        }
    }
    const uint16_t crc = crc16(payload.data(), static_cast<int>(n));
    frame.push_back(DLE);
    frame.push_back(ETX);
    frame.push_back(static_cast<uint8_t>(crc >> 8));
    frame.push_back(static_cast<uint8_t>(crc & 0xFF));
    return frame;
}

void FrameParser::hunt() {
    state_ = State::Hunting;
    dlePending_ = false;
    body_.clear();
}

bool FrameParser::push(uint8_t byte, std::vector<uint8_t>& payload) {
    // Updated in every state: when DLE SYN breaks off a payload, that SYN still counts towards the
    // next SYN DLE STX.
    history_ = ((history_ << 8) | byte) & 0xFFFFFF;
    constexpr uint32_t kFrameStart = (uint32_t{SYN} << 16) | (uint32_t{DLE} << 8) | STX;

    switch (state_) {
    case State::Hunting:
        if (history_ == kFrameStart) {
            body_.clear();
            dlePending_ = false;
            state_ = State::Payload;
        }
        return false;

    case State::Payload:
        if (dlePending_) {
            dlePending_ = false;
            if (byte == DLE) {
                body_.push_back(DLE);
            } else if (byte == SUB) {
                body_.push_back(DLE);
                body_.push_back(DLE);
            } else if (byte == ETX) {
                state_ = State::CrcHigh;
                return false;
            } else if (byte == STX) {
                body_.clear(); // a new frame starts inside the old one
                return false;
            } else {
                hunt();
                return false;
            }
        } else if (byte == DLE) {
            dlePending_ = true;
            return false;
        } else {
            body_.push_back(byte);
        }
        // A body of 140 bytes passes; the 141st drops the frame, which also bounds the buffer when
        // no ETX comes.
        if (static_cast<int>(body_.size()) > kMaxPayload) hunt();
        return false;

    case State::CrcHigh:
        receivedCrc_ = static_cast<uint16_t>(byte << 8);
        state_ = State::CrcLow;
        return false;

    case State::CrcLow: {
        receivedCrc_ |= byte;
        const bool good = receivedCrc_ == crc16(body_.data(), static_cast<int>(body_.size()));
        // The caller's vector is written only for a good frame; after a bad one it keeps its old
        // content.
        if (good) payload = body_;
        hunt();
        return good;
    }
    }
    return false;
}

} // namespace kv::sim
