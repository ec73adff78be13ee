// Replies on the I channel: framed, at exactly 4800 bit/s, readable by the program's
// in-band data receiver at every rate.

#include <gtest/gtest.h>

#include "LineSignals.h"
#include "sim/ReceiverState.h"
#include "sim/ReplyInjector.h"
#include "sim/SimulatedQ210.h"
#include "sim/WireFormat.h"

namespace kv::sim {
namespace {

using Bytes = std::vector<uint8_t>;
using test::kBlock;
using test::kRates;

void sendCommand(SimulatedQ210& q210, const Bytes& payload) {
    const std::vector<int16_t> line = test::controlLine(buildFrame(payload), q210.sampleRate());
    for (size_t at = 0; at < line.size(); at += 2 * kBlock) q210.play(line.data() + at, kBlock);
}

// Captures `blocks` blocks and returns the left (I) channel.
std::vector<int16_t> captureLeft(SimulatedQ210& q210, int blocks) {
    std::vector<int16_t> left;
    std::vector<int16_t> block(2 * kBlock);
    for (int b = 0; b < blocks; ++b) {
        q210.capture(block.data(), kBlock);
        for (int i = 0; i < kBlock; ++i) left.push_back(block[2 * i]);
    }
    return left;
}

Bytes identityReply() {
    Bytes reply = {0x03, 'A'};
    const Bytes id = identityBlock();
    reply.insert(reply.end(), id.begin(), id.end());
    return reply;
}

TEST(ReceiverReplies, InformationAndGoRepliesDecodeAtEveryRate) {
    for (int fs : kRates) {
        for (uint8_t command : {uint8_t{'A'}, uint8_t{'G'}}) {
            SCOPED_TRACE(testing::Message() << fs << " Hz, command " << char(command));
            SimulatedQ210 q210(fs);
            sendCommand(q210, {0x2C, command});
            test::InBandReceiver receiver(fs);
            // The reply (about 50 characters, 0.1 s) fits in a few blocks at any rate.
            for (int16_t i : captureLeft(q210, 12)) receiver.feed(i);
            EXPECT_EQ(test::firstFramePayload(receiver.bytes), identityReply());
        }
    }
}

TEST(ReceiverReplies, BitsFollowTheExact4800HzClock) {
    for (int fs : kRates) {
        SCOPED_TRACE(fs);
        const Bytes frame = buildFrame({0x03, 'A', 0x55, 0x10, 0xF0});
        ReplyInjector injector(fs);
        injector.send(frame);
        // The expected line, bit by bit: lead-in mark, 10 bits a byte, trail mark.
        std::vector<bool> bits(ReplyInjector::kLeadInBits, true);
        for (uint8_t b : frame) {
            bits.push_back(false);
            for (int k = 0; k < 8; ++k) bits.push_back((b >> k) & 1);
            bits.push_back(true);
        }
        bits.insert(bits.end(), ReplyInjector::kTrailBits, true);

        std::vector<int16_t> block(2 * kBlock);
        std::vector<int16_t> left;
        for (int n = 0; n < 4; ++n) {
            std::fill(block.begin(), block.end(), int16_t{7});
            injector.inject(block.data(), kBlock);
            for (int i = 0; i < kBlock; ++i) left.push_back(block[2 * i]);
        }
        // Sample s carries bit floor(s * 4800 / fs); after the last bit the channel is
        // left alone.
        const long lineSamples = (static_cast<long>(bits.size()) * fs + 4799) / 4800;
        for (long s = 0; s < static_cast<long>(left.size()); ++s) {
            const long bit = s * 4800 / fs;
            const int16_t expected = bit < static_cast<long>(bits.size())
                                         ? (bits[bit] ? int16_t{-ReplyInjector::kLevel} : ReplyInjector::kLevel)
                                         : int16_t{7};
            ASSERT_EQ(left[s], expected) << "sample " << s << " of " << lineSamples;
        }
        EXPECT_FALSE(injector.busy());
    }
}

TEST(ReceiverReplies, RepliesQueuedBackToBackStayContiguous) {
    // A second reply sent while the first is still on the line follows it without a gap.
    const int fs = 44100;
    test::InBandReceiver receiver(fs);
    ReplyInjector injector(fs);
    const Bytes a = buildFrame({0x03, 'A', 1, 2, 3});
    const Bytes b = buildFrame({0x03, 'B'});
    injector.send(a);
    std::vector<int16_t> block(2 * 64, 0);
    int blocks = 0;
    for (; injector.busy() && blocks < 1000; ++blocks) {
        // 64-frame pieces, so that the second send lands inside the first transmission.
        if (blocks == 3) injector.send(b);
        std::fill(block.begin(), block.end(), int16_t{0});
        injector.inject(block.data(), 64);
        for (int i = 0; i < 64; ++i) receiver.feed(block[2 * i]);
    }
    Bytes expected = a;
    expected.insert(expected.end(), b.begin(), b.end());
    EXPECT_EQ(receiver.bytes, expected);
}

TEST(ReceiverReplies, TheBandAloneDoesNotOpenTheDataReceiver) {
    // At the default IF gain (+20 dB) neither station group lifts the smoothed level over
    // the data receiver's threshold; and Start has no answer.
    for (double lo : {6995000.0, 7268000.0}) {
        SimulatedQ210 q210(48000);
        const uint64_t w = tuningWordFor(lo);
        sendCommand(q210, {0x2C, 0x46, 0x01, uint8_t(w), uint8_t(w >> 8), uint8_t(w >> 16), uint8_t(w >> 24), 0, 0, 0});
        sendCommand(q210, {0x2C, 0x46, 0x03, 0x00, 0x00});
        test::InBandReceiver receiver(48000);
        for (int16_t i : captureLeft(q210, 24)) receiver.feed(i);
        EXPECT_TRUE(receiver.bytes.empty()) << lo;
    }
}

} // namespace
} // namespace kv::sim
