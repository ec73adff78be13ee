#pragma once
// One frame of the receiver link, in both directions:
//   SYN SYN SYN SYN DLE STX <stuffed payload> DLE ETX <CRC high> <CRC low>
// Stuffing: a payload pair DLE DLE travels as DLE SUB, any other DLE (also a final one)
// as DLE DLE. The CRC runs over the unstuffed payload and is itself never stuffed.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace kv {

// Longest reply payload the parser accepts; longer frames are dropped.
inline constexpr int kMaxReplyPayload = 140;

// Reply classes of a wait for a reply frame.
enum ReplyClass : int {
    kReplyOk = 0,           // 0x03 then 'A', 'B', 'C' or 'D'
    kReplyNone = 1,         // no valid reply within the time-out
    kReplyRefused = 2,      // 0x83 then 'B' or 'C'
    kReplyError0F = 10,     // 0x83 then 0x0F
    kReplyUnknownOk = 12,   // 0x03 then any other byte
    kReplyOther = 15,       // 0x83 then any other byte, or any other first byte
};

// Writes the whole frame for `payload` into `out`. Returns the frame length, or 0 when
// the frame does not fit in `out` (then `out` holds nothing useful).
size_t encodeFrame(std::span<const uint8_t> payload, std::span<uint8_t> out);

// Class of a reply payload, by its first two bytes. A payload too short to carry a byte
// that a class asks for does not match that class.
int classifyReply(std::span<const uint8_t> payload);

// Receive-side frame parser: hunts for SYN DLE STX, undoes the stuffing, checks the CRC.
// Feed it the received bytes one by one.
class ReplyParser {
public:
    static constexpr int kNoReplyYet = -1;

    // Back to hunting, with an empty byte history.
    void reset();

    // Parses one byte. Returns the reply class once a frame with a good CRC is complete,
    // kNoReplyYet otherwise. Frames with a bad CRC or a payload over kMaxReplyPayload
    // bytes are dropped silently and the hunt starts again.
    int feed(uint8_t byte);

    // Payload of the last complete frame (valid after feed returned a class).
    std::span<const uint8_t> payload() const { return {payload_.data(), length_}; }

private:
    enum State { kHunting, kInFrame, kReadingCrc };

    void parse(uint8_t byte);
    bool append(uint8_t byte, int count);

    State state_ = kHunting;
    bool dlePending_ = false;
    bool complete_ = false;
    std::array<uint8_t, kMaxReplyPayload> payload_{};
    size_t length_ = 0;
    uint16_t runningCrc_ = 0;
    uint16_t receivedCrc_ = 0;
    uint32_t history_ = 0;  // last three bytes seen, newest in the low byte
};

} // namespace kv
