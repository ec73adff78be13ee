/*
 * Turns payloads into link frames and received bytes back into payloads. encodeFrame writes a
 * whole frame in one pass. ReplyParser works byte by byte: feed hands each byte to parse, which
 * moves from hunting through the payload to the CRC, and classifyReply names the finished reply.
 * Both directions run the CRC over unstuffed bytes, so the stuffing rules must change on both
 * sides together.
 */
#include "link/protocol/LinkFrame.h"

#include "link/protocol/Crc16.h"
#include "link/protocol/LinkBytes.h"

namespace kv {

size_t encodeFrame(std::span<const uint8_t> payload, std::span<uint8_t> out) {
    size_t n = 0;
    bool fits = true;
    auto put = [&](uint8_t b) {
        // Once out is full, n stands still and fits stays false, so later bytes are dropped and
        // the result is 0.
        if (n < out.size()) out[n++] = b;
        else fits = false;
    };

    for (uint8_t b : {SYN, SYN, SYN, SYN, DLE, STX}) put(b);
    uint16_t crc = 0;
    for (size_t i = 0; i < payload.size() && fits; ++i) {
        const uint8_t b = payload[i];
        crc = crc16Update(crc, b);
        if (b != DLE) {
            put(b);
        } else if (i + 1 < payload.size() && payload[i + 1] == DLE) {
            // The pair's second DLE enters the CRC here because ++i skips its own turn. Payload 10
            // 10 10 leaves as 10 1A 10 10.
            crc = crc16Update(crc, DLE);
            put(DLE);
            put(SUB);
            ++i;
        } else {
            put(DLE);
            put(DLE);
        }
    }
    put(DLE);
    put(ETX);
    put(static_cast<uint8_t>(crc >> 8));
    put(static_cast<uint8_t>(crc & 0xFF));
    return fits ? n : 0;
}

int classifyReply(std::span<const uint8_t> payload) {
    if (payload.empty()) return kReplyOther;
    // -1 equals no byte value, so a payload of 0x83 alone ends as kReplyOther.
    const int second = payload.size() >= 2 ? payload[1] : -1;
    if (payload[0] == 0x03) {
        return (second >= 'A' && second <= 'D') ? kReplyOk : kReplyUnknownOk;
    }
    if (payload[0] == 0x83) {
        if (second == 'B' || second == 'C') return kReplyRefused;
        if (second == 0x0F) return kReplyError0F;
    }
    return kReplyOther;
}

void ReplyParser::reset() {
    state_ = kHunting;
    dlePending_ = false;
    complete_ = false;
    length_ = 0;
    history_ = 0;
}

int ReplyParser::feed(uint8_t byte) {
    complete_ = false;
    parse(byte);
    // Shifted in after parse, which joins the byte to the history itself; the other order would
    // count it twice.
    history_ = ((history_ << 8) | byte) & 0xFFFFFF;
    if (!complete_) return kNoReplyYet;
    state_ = kHunting;
    return classifyReply(payload());
}

// Appends `count` copies of `byte` to the payload and the CRC; false (frame dropped) when
// they do not all fit.
bool ReplyParser::append(uint8_t byte, int count) {
    // Tested for all copies before any is stored: with 139 bytes held, DLE SUB needs 141 and drops
    // the frame.
    if (length_ + count > payload_.size()) {
        state_ = kHunting;
        return false;
    }
    for (int i = 0; i < count; ++i) {
        payload_[length_++] = byte;
        runningCrc_ = crc16Update(runningCrc_, byte);
    }
    return true;
}

void ReplyParser::parse(uint8_t d) {
    switch (state_) {
    case kHunting: {
        const uint32_t lastThree = ((history_ << 8) | d) & 0xFFFFFF;
        if (lastThree == ((uint32_t{SYN} << 16) | (uint32_t{DLE} << 8) | STX)) {
            length_ = 0;
            dlePending_ = false;
            runningCrc_ = 0;
            state_ = kInFrame;
        }
        return;
    }
    case kInFrame:
        // A payload of up to kMaxReplyPayload bytes is accepted; append() drops the frame
        // as soon as a byte would not fit.
        if (d == DLE) {
            if (dlePending_) {
                dlePending_ = false;
                append(DLE, 1);
            } else {
                dlePending_ = true;
            }
        } else if (d == SUB && dlePending_) {
            dlePending_ = false;
            append(DLE, 2);
        } else if (d == ETX && dlePending_) {
            state_ = kReadingCrc;  // the DLE flag stays set for the high CRC byte
        } else {
            append(d, 1);
        }
        return;
    case kReadingCrc:
        // The flag left set by ETX marks the high byte: 0x12 then 0x34 give 0x1200, then 0x1234.
        if (dlePending_) {
            dlePending_ = false;
            receivedCrc_ = static_cast<uint16_t>(d << 8);
            return;
        }
        receivedCrc_ = static_cast<uint16_t>(receivedCrc_ | d);
        if (receivedCrc_ == runningCrc_) complete_ = true;
        else state_ = kHunting;
        return;
    }
}

} // namespace kv
