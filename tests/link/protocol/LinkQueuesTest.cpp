/*
 * Tests the transmit and receive rings, the modulator that empties the first and the reply wait
 * that reads the second. On the sending side, queued frames and SYN bytes are modulated into
 * stereo blocks, and drain and bytesOf turn the blocks back into bytes to compare with the
 * encoder's output. On the receiving side, pushFrame places encoded replies in the ring and
 * awaitReply parses and classifies them within a time limit. Expected positions follow from the
 * block length of 2048 frames and the 12 bits of each character.
 */
#include "link/protocol/LinkBytes.h"
#include "link/protocol/LinkFrame.h"
#include "link/protocol/LinkQueues.h"
#include "tests/link/protocol/LineDecoder.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <thread>
#include <vector>

namespace kv {
namespace {

using Bytes = std::vector<uint8_t>;
using Block = std::array<int16_t, 2 * kLinkBlockFrames>;

// encodeFrame runs while the constructor's arguments are evaluated, so out is filled before the
// vector copies from it.
Bytes frameOf(const Bytes& payload) {
    uint8_t out[512];
    return Bytes(out, out + encodeFrame(payload, out));
}

// Modulates blocks until the transmit ring is empty; returns every character decoded.
std::vector<test::DecodedChar> drain(LinkQueues& q, std::vector<Block>* blocks = nullptr) {
    std::vector<test::DecodedChar> all;
    // The guard ends the loop after 100 blocks, so a ring that never empties fails a comparison
    // and does not hang the test.
    for (int guard = 0; q.transmitPending() > 0 && guard < 100; ++guard) {
        Block block{};
        q.modulateBlock(block, 0);
        for (const auto& c : test::decodeBlock(block.data(), q.samplesPerBit())) all.push_back(c);
        if (blocks) blocks->push_back(block);
    }
    return all;
}

// Drops the sample positions, for tests that compare only content and order.
Bytes bytesOf(const std::vector<test::DecodedChar>& chars) {
    Bytes b;
    for (const auto& c : chars) b.push_back(c.byte);
    return b;
}

TEST(Modulator, BitTimingAndRoundTripAtEverySampleRate) {
    struct Case { int rate; int bitSamples; };
    for (const Case c : {Case{48000, 11}, Case{44100, 10}, Case{22050, 5}, Case{11025, 3}}) {
        LinkQueues q(c.rate);
        EXPECT_EQ(q.samplesPerBit() + 1, c.bitSamples);
        // The payload mixes a DLE pair, a lone final DLE, alternating bits and the all-ones and
        // all-zeros bytes, so both stuffing and bit levels are exercised.
        const Bytes payload{0x2C, 0x46, 0x01, 0x10, 0x10, 0xAA, 0x55, 0xFF, 0x00, 0x10};
        ASSERT_TRUE(q.queueFrame(payload));
        std::vector<Block> blocks;
        EXPECT_EQ(bytesOf(drain(q, &blocks)), frameOf(payload)) << c.rate;
        // The first character (SYN) sample by sample: start bit, 8 data bits LSB first,
        // three stop bits, each bitSamples long.
        const int bits[12] = {0, 0, 1, 1, 0, 1, 0, 0, 0, 1, 1, 1};
        const Block& b = blocks.front();
        // Sample n belongs to bit n / bitSamples. At 48000 Hz, samples 0 to 21 are the start bit
        // and a 0, and sample 22 opens the first 1.
        for (int n = 0; n < 12 * c.bitSamples; ++n) {
            ASSERT_EQ(b[2 * n + 1], bits[n / c.bitSamples] ? kMarkLevel : kSpaceLevel) << c.rate << " sample " << n;
        }
    }
}

TEST(Modulator, AtMost15CharactersPerBlockAt48kHzInFixedSlots) {
    LinkQueues q(48000);
    for (int i = 0; i < 40; ++i) q.queueSyn();
    Block block{};
    q.modulateBlock(block, 0);
    const auto chars = test::decodeBlock(block.data(), q.samplesPerBit());
    // A slot is 12 bits of 11 samples, 132 in all. Fifteen slots end at sample 1980, and no
    // character is started in the 68 samples left.
    ASSERT_EQ(chars.size(), 15u);
    for (size_t k = 0; k < chars.size(); ++k) {
        EXPECT_EQ(chars[k].startSample, int(132 * k));
        EXPECT_EQ(chars[k].byte, SYN);
        EXPECT_TRUE(chars[k].stopBitsIntact);
    }
    EXPECT_EQ(q.transmitPending(), 25);
    // Samples after the last slot stay at mark; the next block starts afresh at sample 0.
    for (int n = 1848 + 132; n < kLinkBlockFrames; ++n) EXPECT_EQ(block[2 * n + 1], kMarkLevel);
    q.modulateBlock(block, 0);
    EXPECT_EQ(test::decodeBlock(block.data(), q.samplesPerBit()).front().startSample, 0);
}

TEST(Modulator, At11025HzTheLastCharacterOfABlockLosesItsFinalStopSamples) {
    LinkQueues q(11025);
    for (int i = 0; i < 100; ++i) q.queueSyn();
    Block block{};
    q.modulateBlock(block, 0);
    const auto chars = test::decodeBlock(block.data(), q.samplesPerBit());
    // At 3 samples per bit a slot is 36 samples, and the 57th starts at 2016 with 32 samples left.
    // Its start and data bits take 27 of them, so the cut falls within the stop bits and the byte
    // still reads correctly.
    ASSERT_EQ(chars.size(), 57u);
    EXPECT_EQ(chars.back().startSample, 56 * 36);
    EXPECT_EQ(kLinkBlockFrames - chars.back().startSample, 32);  // 36 needed, 4 cut
    EXPECT_FALSE(chars.back().stopBitsIntact);
    EXPECT_EQ(chars.back().byte, SYN);
    EXPECT_EQ(q.transmitPending(), 100 - 57);
}

TEST(Modulator, LeftChannelCarriesTheAntennaAndAnIdleLineIsMark) {
    LinkQueues q(48000);
    for (auto [antenna, level] : {std::pair{0, kAntenna1Level}, std::pair{1, kAntenna2Level}}) {
        Block block{};
        q.modulateBlock(block, antenna);
        for (int n = 0; n < kLinkBlockFrames; ++n) {
            // With nothing queued the antenna level still fills the whole left channel,
            // independent of the line on the right.
            ASSERT_EQ(block[2 * n], level);
            ASSERT_EQ(block[2 * n + 1], kMarkLevel);
        }
    }
    EXPECT_EQ(uint16_t(kAntenna1Level), 0x7FAA);
    EXPECT_EQ(uint16_t(kAntenna2Level), 0x8055);
}

TEST(Modulator, ADamagedSampleRateStillGivesABlockOfLine) {
    for (int rate : {0, 4799, -48000}) {
        LinkQueues q(rate);
        q.queueSyn();
        // The block starts at zero, so a frame the modulator skipped would show up as a wrong left
        // sample.
        Block block{};
        q.modulateBlock(block, 0);  // must end, with every sample written
        for (int n = 0; n < kLinkBlockFrames; ++n) ASSERT_EQ(block[2 * n], kAntenna1Level) << rate;
    }
}

TEST(TransmitRing, RefusesWholeFramesThatDoNotFitAndNeverOverwrites) {
    LinkQueues q(48000);
    const Bytes payload(20, 0x41);  // 30-byte frame
    int queued = 0;
    while (q.queueFrame(payload)) ++queued;
    // Eight frames take 240 bytes. The ninth would need 30 where 16 remain, so it is refused whole
    // and leaves no partial frame behind.
    EXPECT_EQ(queued, 256 / 30);
    EXPECT_EQ(q.transmitPending(), queued * 30);
    for (int i = 0; i < 300; ++i) q.queueSyn();  // fills the rest, then drops
    EXPECT_EQ(q.transmitPending(), 256);

    Bytes expected;
    for (int i = 0; i < queued; ++i) {
        const Bytes f = frameOf(payload);
        expected.insert(expected.end(), f.begin(), f.end());
    }
    // The resize appends the 16 SYN bytes that still fitted; the other 284 were dropped without
    // touching the queued frames.
    expected.resize(256, SYN);
    EXPECT_EQ(bytesOf(drain(q)), expected);
    EXPECT_TRUE(q.queueFrame(payload));  // room again after the modulator caught up
}

TEST(ReceiveRing, Holds255UnreadBytesAndDropsTheExcess) {
    LinkQueues q(48000);
    for (int i = 0; i < 300; ++i) q.pushReceived(uint8_t(i));
    // Unlike the transmit ring, which fills to 256, this one stops at 255 unread bytes, so 45 of
    // the 300 are lost.
    EXPECT_EQ(q.receiveCount(), 255);
    q.clearReceived();
    EXPECT_EQ(q.receiveCount(), 0);
}

// Puts a whole reply frame into the receive ring.
void pushFrame(LinkQueues& q, const Bytes& payload) {
    // Bytes beyond the ring's room are lost without a sign, so the frames must stay short of 255
    // unread bytes.
    for (uint8_t b : frameOf(payload)) q.pushReceived(b);
}

TEST(AwaitReply, InformationReplyFillsTheReplyData) {
    LinkQueues q(48000);
    pushFrame(q, {0x03, 'A', 1, 2, 3, 0x10, 0x10, 0x1A});
    EXPECT_EQ(q.awaitReply(0.5), kReplyOk);
    // The two leading bytes only classify the reply and are not part of the data: 8 payload bytes
    // leave 6.
    ASSERT_EQ(q.replyLength(), 6);
    EXPECT_EQ(Bytes(q.replyData().begin(), q.replyData().begin() + 6), (Bytes{1, 2, 3, 0x10, 0x10, 0x1A}));
}

TEST(AwaitReply, ClassesAndTimeOuts) {
    LinkQueues q(48000);
    pushFrame(q, {0x83, 'C'});
    EXPECT_EQ(q.awaitReply(0.5), kReplyRefused);

    // A bad CRC is ignored; with nothing else the wait ends with class 1.
    Bytes bad = frameOf({0x03, 'A', 7});
    bad.back() ^= 0x80;
    for (uint8_t b : bad) q.pushReceived(b);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(q.awaitReply(0.05), kReplyNone);
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The lower bound shows that the bad frame does not end the wait early; the upper one leaves
    // slack for a busy machine.
    EXPECT_GE(waited, 0.05);
    EXPECT_LT(waited, 0.5);
    EXPECT_EQ(q.replyLength(), 0);
    EXPECT_GT(q.transmitPending(), 0);  // the wait keeps the line busy with SYN
}

TEST(AwaitReply, BytesBeforeTheWaitAndBytesArrivingDuringItMeet) {
    LinkQueues q(48000);
    const Bytes frame = frameOf({0x03, 'B'});
    // Five bytes are the four SYN and the DLE, so the split falls inside the DLE STX pair and the
    // parser must carry its state across the gap.
    for (size_t i = 0; i < 5; ++i) q.pushReceived(frame[i]);  // half a frame already waiting
    std::thread feeder([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        for (size_t i = 5; i < frame.size(); ++i) q.pushReceived(frame[i]);
    });
    // A non-fatal check, so the join below is reached even on failure; destroying a joinable
    // thread would terminate the program.
    EXPECT_EQ(q.awaitReply(1.0), kReplyOk);
    feeder.join();
    // A reply other than 'A' leaves the reply data alone.
    EXPECT_EQ(q.replyLength(), 0);
}

} // namespace
} // namespace kv
