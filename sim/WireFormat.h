#pragma once
// The receiver's side of the link frame: SYN preamble, DLE STX, DLE-stuffed payload,
// DLE ETX and a CRC-16 over the unstuffed payload, high byte first. The simulated
// receiver parses the frames the program sends and frames its own replies with this.
//
// This is code of its own, written from the wire format, not a call into link/: were the
// simulator to share the program's framing, a fault in it would pass unseen through both
// ends. The tests hold both sides to the same known-answer frames (tests/support).

#include <cstdint>
#include <vector>

namespace kv::sim {

inline constexpr uint8_t SYN = 0x16;
inline constexpr uint8_t DLE = 0x10;
inline constexpr uint8_t STX = 0x02;
inline constexpr uint8_t ETX = 0x03;
inline constexpr uint8_t SUB = 0x1A;

// Largest payload either side accepts; longer frames are dropped.
inline constexpr int kMaxPayload = 140;

// CRC-16, polynomial 0x1021, initial 0, not reflected, no final XOR (XMODEM).
uint16_t crc16Update(uint16_t crc, uint8_t byte);
uint16_t crc16(const uint8_t* data, int length);

// Four SYN, DLE STX, the stuffed payload, DLE ETX, CRC high then low. A DLE pair in the
// payload travels as DLE SUB, any other DLE as DLE DLE; the CRC bytes are not stuffed.
std::vector<uint8_t> buildFrame(const std::vector<uint8_t>& payload);

// Hunts for SYN DLE STX, undoes the stuffing and checks the CRC, one byte at a time.
class FrameParser {
public:
    // Returns true when `byte` completes a frame with a correct CRC; the unstuffed payload
    // is then in `payload`. Frames with a wrong CRC, a stray DLE sequence or more than
    // kMaxPayload bytes are dropped and the parser hunts again.
    bool push(uint8_t byte, std::vector<uint8_t>& payload);

private:
    enum class State { Hunting, Payload, CrcHigh, CrcLow };

    void hunt();

    State state_ = State::Hunting;
    uint32_t history_ = 0;      // last three bytes seen, newest in the low byte
    bool dlePending_ = false;
    uint16_t receivedCrc_ = 0;
    std::vector<uint8_t> body_;
};

} // namespace kv::sim
