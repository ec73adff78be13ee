#include "link/protocol/LinkQueues.h"

#include "link/protocol/LinkBytes.h"

#include <algorithm>
#include <chrono>

namespace kv {

namespace {

constexpr int kSlotBits = 12;           // start bit, 8 data bits, 3 stop bits
constexpr int kReceiveHeld = kLinkRingBytes - 1;

} // namespace

LinkQueues::LinkQueues(int32_t sampleRate) { setSampleRate(sampleRate); }

void LinkQueues::setSampleRate(int32_t sampleRate) {
    // A rate below 4800 Hz (only a damaged settings file has one) still gives a line of
    // one sample per bit rather than a bit of no length.
    samplesPerBit_ = std::max(0, sampleRate / kLinkBaud);
}

// ---- transmit -------------------------------------------------------------------------

bool LinkQueues::appendTransmit(std::span<const uint8_t> bytes) {
    std::lock_guard writers(transmitWriters_);
    const int32_t room = kLinkRingBytes - transmitPending_.load(std::memory_order_acquire);
    if (static_cast<int32_t>(bytes.size()) > room) return false;
    for (uint8_t b : bytes) {
        transmitRing_[transmitWrite_] = b;
        transmitWrite_ = (transmitWrite_ + 1) % kLinkRingBytes;
    }
    transmitPending_.fetch_add(static_cast<int32_t>(bytes.size()), std::memory_order_release);
    return true;
}

bool LinkQueues::queueFrame(std::span<const uint8_t> payload) {
    std::array<uint8_t, kLinkRingBytes> frame;
    const size_t length = encodeFrame(payload, frame);
    if (length == 0) return false;
    return appendTransmit({frame.data(), length});
}

void LinkQueues::queueSyn() {
    const uint8_t syn = SYN;
    appendTransmit({&syn, 1});
}

// Next byte to send, or -1 when none waits.
int LinkQueues::takeTransmit() {
    if (transmitPending_.load(std::memory_order_acquire) <= 0) return -1;
    const uint8_t b = transmitRing_[transmitRead_];
    transmitRead_ = (transmitRead_ + 1) % kLinkRingBytes;
    transmitPending_.fetch_sub(1, std::memory_order_release);
    return b;
}

void LinkQueues::modulateBlock(std::span<int16_t, 2 * kLinkBlockFrames> stereo,
                               int32_t antenna) {
    const int16_t left = antenna == 0 ? kAntenna1Level : kAntenna2Level;
    // A bit lasts one sample more than samples-per-bit, so a character is 12 such bits;
    // the fit test reckons only 12 x samples-per-bit, which can cut the last stop bits
    // of the final character of a block (at 11025 Hz only).
    const int bitSamples = samplesPerBit_ + 1;
    const int fitSamples = kSlotBits * samplesPerBit_;

    int n = 0;
    auto emit = [&](int16_t right, int count) {
        for (int k = 0; k < count && n < kLinkBlockFrames; ++k, ++n) {
            stereo[2 * n] = left;
            stereo[2 * n + 1] = right;
        }
    };

    // Every block starts a fresh character slot with the line at mark.
    while (n < kLinkBlockFrames) {
        const int byte = (kLinkBlockFrames - n > fitSamples) ? takeTransmit() : -1;
        if (byte < 0) {
            emit(kMarkLevel, kSlotBits * bitSamples);
            continue;
        }
        emit(kSpaceLevel, bitSamples);  // start bit
        for (int bit = 0; bit < 8; ++bit) {
            emit(((byte >> bit) & 1) ? kMarkLevel : kSpaceLevel, bitSamples);
        }
        emit(kMarkLevel, 3 * bitSamples);  // stop bits
    }
}

// ---- receive --------------------------------------------------------------------------

void LinkQueues::pushReceived(uint8_t byte) {
    {
        std::lock_guard lock(receiveLock_);
        if (receiveCount_ >= kReceiveHeld) return;
        receiveRing_[receiveWrite_] = byte;
        receiveWrite_ = (receiveWrite_ + 1) % kLinkRingBytes;
        ++receiveCount_;
    }
    received_.notify_one();
}

void LinkQueues::clearReceived() {
    std::lock_guard lock(receiveLock_);
    receiveWrite_ = 0;
    receiveRead_ = 0;
    receiveCount_ = 0;
    receiveRing_.fill(0);
}

int32_t LinkQueues::receiveCount() const {
    std::lock_guard lock(receiveLock_);
    return receiveCount_;
}

bool LinkQueues::popReceived(uint8_t& byte) {
    std::lock_guard lock(receiveLock_);
    if (receiveCount_ <= 0) return false;
    byte = receiveRing_[receiveRead_];
    receiveRead_ = (receiveRead_ + 1) % kLinkRingBytes;
    --receiveCount_;
    return true;
}

int LinkQueues::awaitReply(double timeoutSec) {
    using Clock = std::chrono::steady_clock;
    const auto deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timeoutSec));
    constexpr auto kSynPeriod = std::chrono::milliseconds(10);
    ReplyParser parser;

    queueSyn();
    auto nextSyn = Clock::now() + kSynPeriod;
    for (;;) {
        uint8_t byte;
        while (popReceived(byte)) {
            const int replyClass = parser.feed(byte);
            if (replyClass == ReplyParser::kNoReplyYet) continue;
            const auto payload = parser.payload();
            if (replyClass == kReplyOk && payload[1] == 'A') {
                replyLength_ = static_cast<int32_t>(payload.size() - 2);
                std::copy(payload.begin() + 2, payload.end(), replyData_.begin());
            }
            return replyClass;
        }
        const auto now = Clock::now();
        if (now >= deadline) return kReplyNone;
        if (now >= nextSyn) {
            queueSyn();
            nextSyn = now + kSynPeriod;
        }
        // Until a byte arrives, the next SYN is due or the time is up.
        std::unique_lock lock(receiveLock_);
        received_.wait_until(lock, std::min(nextSyn, deadline), [this] { return receiveCount_ > 0; });
    }
}

} // namespace kv
