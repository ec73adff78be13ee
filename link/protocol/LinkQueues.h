#pragma once
// The byte queues of the receiver link and their line codings.
//
// Outbound: frames wait in a 256-byte transmit ring until the link thread modulates them,
// 2048 stereo frames at a time, into the receiver's playback stream (left channel: a
// constant level that selects the antenna; right channel: an asynchronous serial line).
// Inbound: the capture thread's in-band decoder pushes bytes into a 256-byte receive
// ring, and awaitReply parses them into reply frames.
//
// Full rings: a writer never overwrites unread bytes. queueFrame refuses a frame that does
// not fit completely (nothing of it is queued, so the receiver never sees half a frame),
// queueSyn drops its byte, and pushReceived drops a byte that arrives while 255 unread
// bytes are waiting. The frames concerned fail their CRC or time out at the other end,
// which every caller already handles.

#include "link/protocol/LinkFrame.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <span>

namespace kv {

inline constexpr int kLinkBlockFrames = 2048;  // stereo frames per playback block
inline constexpr int kLinkBaud = 4800;         // bit rate of both directions
inline constexpr int kLinkRingBytes = 256;

inline constexpr int16_t kAntenna1Level = 32682;   // 0x7FAA, left channel for ANT 1
inline constexpr int16_t kAntenna2Level = -32683;  // 0x8055, left channel for ANT 2
inline constexpr int16_t kMarkLevel = 16383;       // 0x3FFF, bit value 1 and idle line
inline constexpr int16_t kSpaceLevel = -16384;     // 0xC000, bit value 0

using ReplyData = std::array<uint8_t, kMaxReplyPayload>;

class LinkQueues {
public:
    explicit LinkQueues(int32_t sampleRate);
    LinkQueues(const LinkQueues&) = delete;
    LinkQueues& operator=(const LinkQueues&) = delete;

    // samples per bit = sampleRate / 4800 (integer division). Set under the link's main
    // lock, like the modulator that reads it.
    void setSampleRate(int32_t sampleRate);
    int32_t samplesPerBit() const { return samplesPerBit_; }

    // Frames the payload and appends the whole frame to the transmit ring. False when the
    // frame was refused because the ring has no room for all of it.
    bool queueFrame(std::span<const uint8_t> payload);
    // Appends one SYN (dropped when the ring is full).
    void queueSyn();
    // Bytes queued and not yet modulated.
    int32_t transmitPending() const { return transmitPending_.load(std::memory_order_acquire); }

    // Fills one playback block: kLinkBlockFrames interleaved left/right 16-bit frames.
    // antenna 0 puts the ANT 1 level on the left channel, any other value the ANT 2 level.
    // Runs on the link thread; the writers of the transmit ring never block it.
    void modulateBlock(std::span<int16_t, 2 * kLinkBlockFrames> stereo, int32_t antenna);

    // Appends one decoded byte to the receive ring (dropped when 255 bytes wait).
    void pushReceived(uint8_t byte);
    // Empties the receive ring.
    void clearReceived();
    int32_t receiveCount() const;

    // Waits up to `timeoutSec` seconds for one reply frame, sending a SYN every 10 ms to
    // keep the line busy, and returns its class (ReplyClass). For an information reply
    // (0x03 'A') the bytes after the first two become the reply data. It sleeps on the
    // receive ring, so a reply is parsed as soon as its last byte is pushed; the caller
    // holds no lock the link or capture thread needs meanwhile.
    int awaitReply(double timeoutSec);
    const ReplyData& replyData() const { return replyData_; }
    int32_t replyLength() const { return replyLength_; }

private:
    bool appendTransmit(std::span<const uint8_t> bytes);
    int takeTransmit();
    bool popReceived(uint8_t& byte);

    int32_t samplesPerBit_ = 0;

    // Transmit ring: one writer at a time (transmitWriters_), one reader (the modulator).
    // A writer publishes its bytes by raising transmitPending_ once they are in place.
    std::array<uint8_t, kLinkRingBytes> transmitRing_{};
    int32_t transmitWrite_ = 0;
    int32_t transmitRead_ = 0;
    std::atomic<int32_t> transmitPending_{0};
    std::mutex transmitWriters_;

    // Receive ring, guarded by the receive lock; holds at most 255 unread bytes.
    mutable std::mutex receiveLock_;
    std::condition_variable received_;  // a byte was pushed
    std::array<uint8_t, kLinkRingBytes> receiveRing_{};
    int32_t receiveWrite_ = 0;
    int32_t receiveRead_ = 0;
    int32_t receiveCount_ = 0;

    ReplyData replyData_{};
    int32_t replyLength_ = 0;
};

} // namespace kv
