/*
 * Checks the bytes the link puts on its line and its handling of replies, with no sound device
 * open. Commands wait in the link's queues as bytes; the helpers modulate them into audio blocks,
 * decode these back and parse out the frames, so that a test can compare payloads. Replies go the
 * other way: a test frames them and hands them in byte by byte through pushReceived. Reading the
 * line empties the queue, so a second read shows just what was queued since the first.
 */
#include "link/protocol/LinkFrame.h"
#include "link/protocol/ReceiverCommands.h"
#include "link/USBlink.h"
#include "platform/sound/SoundDevices.h"
#include "settings/SettingsRecord.h"
#include "tests/link/FreshHardware.h"
#include "tests/link/protocol/LineDecoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace kv {
namespace {

SoundDeviceChoice devices;  // the devices the sets open; fresh for every test

using Bytes = std::vector<uint8_t>;

class USBlinkTest : public testing::Test {
protected:
    void SetUp() override { setDefaults(settings); }
    void TearDown() override { setDefaults(settings); }


    // Every byte the link has queued, read back from its modulated line.
    static Bytes sentBytes(USBlink& link) {
        Bytes out;
        LinkQueues& q = link.queues();
        // Each pass takes characters off the queue for one block; the limit of 100 blocks ends the
        // loop should the queue not run empty.
        for (int guard = 0; q.transmitPending() > 0 && guard < 100; ++guard) {
            std::array<int16_t, 2 * kLinkBlockFrames> block{};
            q.modulateBlock(block, 0);
            for (const auto& c : test::decodeBlock(block.data(), q.samplesPerBit())) out.push_back(c.byte);
        }
        return out;
    }

    // The payloads of the good frames in `bytes`.
    static std::vector<Bytes> payloadsOf(const Bytes& bytes) {
        std::vector<Bytes> payloads;
        ReplyParser parser;
        for (uint8_t b : bytes) {
            // The SYN after each frame yields no payload, so one tuning gives two entries here.
            if (parser.feed(b) != ReplyParser::kNoReplyYet)
                payloads.emplace_back(parser.payload().begin(), parser.payload().end());
        }
        return payloads;
    }

    static Bytes frameOf(const Bytes& payload) {
        uint8_t out[512];
        return Bytes(out, out + encodeFrame(payload, out));
    }

    // Counted up by the callback that tests pass to USBlink; it runs once for each tuning that is
    // really sent.
    int resets = 0;
};

TEST_F(USBlinkTest, TuningSendsBandControlsAndFrequencyFramesEachFollowedBySyn) {
    USBlink link(nullptr, [this] { ++resets; });
    link.setHardware(freshLinkHardware());
    link.tuneReceiver(7500000, false);

    // Control byte 0x82 holds nibble 8 above IF gain step 2, and band value 41 follows high byte
    // first as 0x00 0x29. The tuning word 0x1AAAAAAA in the second frame goes low byte first.
    Bytes expected = frameOf({',', 'F', 0x02, 0x82, 0x00, 0x29, 0, 0, 0, 0});
    expected.push_back(0x16);
    const Bytes frequency = frameOf({',', 'F', 0x01, 0xAA, 0xAA, 0xAA, 0x1A, 0x00, 0x00, 0x00});
    expected.insert(expected.end(), frequency.begin(), frequency.end());
    expected.push_back(0x16);
    EXPECT_EQ(sentBytes(link), expected);

    EXPECT_EQ(tuningWord(7500000), 447392426);  // 0x1AAAAAAA
    EXPECT_EQ(link.band(), 7);
    EXPECT_EQ(link.lastFrequencySent(), 7500000);
    EXPECT_EQ(link.hardware().controlNibble, 0x8);
    EXPECT_EQ(link.hardware().bandValue, 41);
    EXPECT_EQ(resets, 1);
}

TEST_F(USBlinkTest, AnUnchangedFrequencyIsSentOnlyWhenForced) {
    USBlink link(nullptr, [this] { ++resets; });
    link.tuneReceiver(7000000, false);
    link.tuneReceiver(7000000, false);
    EXPECT_EQ(payloadsOf(sentBytes(link)).size(), 2u);  // one pair
    EXPECT_EQ(resets, 1);

    // Forcing sends the pair again at the same frequency. With the first tuning and the new
    // frequency below that makes three resets; the repeated call caused none.
    link.tuneReceiver(7000000, true);
    EXPECT_EQ(payloadsOf(sentBytes(link)).size(), 2u);
    link.tuneReceiver(7001000, false);
    EXPECT_EQ(payloadsOf(sentBytes(link)).size(), 2u);
    EXPECT_EQ(resets, 3);
}

TEST_F(USBlinkTest, ControlByteOfBothNibbleFormsAndBandLimits) {
    struct Case {
        int32_t attenuator, extra, ifGain, frequency;
        // The control byte as tuneReceiver sends it, and as sendControls sends it.
        uint8_t tuneC, controlsC;
        uint8_t v1, v0;  // band value bytes
    };
    // The low nibble is the IF gain step. The high nibble adds up 8 (absent in band 0), the extra
    // bits and the attenuator, whose bits 4 and 2 trade places between the two forms. In the first
    // row 8 + 4 with gain 2 gives 0xC2 when tuning, and 8 + 2 gives 0xA2 from sendControls.
    const Case cases[] = {
        {1, 0, 2, 7000000, 0xC2, 0xA2, 0x00, 0x29},
        {2, 0, 2, 7000000, 0xA2, 0xC2, 0x00, 0x29},
        {0, 0, 3, 7000000, 0x83, 0x83, 0x00, 0x29},
        {0, 0, 1, 800000, 0x01, 0x01, 0x01, 0xFF},    // band 0: bit 3 clear
        {1, 0, 0, 800000, 0x40, 0x20, 0x01, 0xFF},
        {0, 1, 0, 33000000, 0x90, 0x90, 0x00, 0x00},  // from 32 MHz up: band 32
        {0, 0, 0, -5, 0x00, 0x00, 0x01, 0xFF},
    };
    for (const Case& c : cases) {
        USBlink link(nullptr, {});
        link.setHardware(freshLinkHardware(c.extra));
        link.setControls({c.attenuator, c.ifGain, 0});
        link.tuneReceiver(c.frequency, true);
        link.sendControls();
        const auto p = payloadsOf(sentBytes(link));
        // Tuning gives the control frame p[0] and the frequency frame p[1]; sendControls adds
        // p[2].
        ASSERT_EQ(p.size(), 3u);
        EXPECT_EQ(p[0], (Bytes{',', 'F', 0x02, c.tuneC, c.v1, c.v0, 0, 0, 0, 0})) << c.frequency;
        EXPECT_EQ(p[2], (Bytes{',', 'F', 0x02, c.controlsC, c.v1, c.v0, 0, 0, 0, 0})) << c.frequency;
        // The nibble kept is that of the last frame sent: 0xA, not 0xC, in the first row.
        EXPECT_EQ(link.hardware().controlNibble, c.controlsC >> 4);
        EXPECT_EQ(link.band(), bandOf(c.frequency));
    }
    // Bands count whole megahertz but stop at 32, so 36000000 is in band 32 as well.
    EXPECT_EQ(bandOf(32999999), 32);
    EXPECT_EQ(bandOf(36000000), 32);
}

TEST_F(USBlinkTest, StartAndGoWithoutALinkDevice) {
    USBlink link(nullptr, {});
    link.sendStart();
    EXPECT_EQ(payloadsOf(sentBytes(link)), (std::vector<Bytes>{{',', 'F', 0x03, 0x00, 0x00}}));

    // Entry 2 is the output the link plays on; -1 leaves it without a device.
    devices.soundOutDevices[2] = -1;
    soundDeviceCount();  // the sound layer's first look at the machine is not what is timed
    const auto start = std::chrono::steady_clock::now();
    const Outcome started = link.startLink(devices);
    EXPECT_FALSE(started);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(400)) << "no wait for Go";
    EXPECT_FALSE(link.isOpen());
    EXPECT_TRUE(started.notices().empty()) << "the link device fails without a message";
}

TEST_F(USBlinkTest, RequestInfoWithNothingAttachedReturnsFalseAfterAboutTwoSeconds) {
    USBlink link(nullptr, {});
    ReplyData destination;
    // The marker bytes show that a request without an answer leaves the caller's buffer alone.
    destination.fill(0xEE);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(link.requestInfo(destination));
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(waited, 2.0);
    EXPECT_LT(waited, 2.5);
    for (uint8_t b : destination) ASSERT_EQ(b, 0xEE);
    // The request itself is queued (and stays there without a device).
    const auto payloads = payloadsOf(sentBytes(link));
    ASSERT_FALSE(payloads.empty());
    EXPECT_EQ(payloads.front(), (Bytes{',', 'A'}));
}

TEST_F(USBlinkTest, RequestInfoCopiesAGoodReply) {
    USBlink link(nullptr, {});
    // Bytes that arrived before the request are stale and are cleared by it.
    for (uint8_t b : frameOf({0x03, 'A', 9, 9})) link.pushReceived(b);
    // requestInfo blocks its caller, so the reply has to come from a second thread. The 50 ms give
    // the request time to clear the ring first; a reply pushed before that would go with the stale
    // bytes.
    std::thread receiver([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        for (uint8_t b : frameOf({0x03, 'A', 1, 2, 3})) link.pushReceived(b);
    });
    ReplyData destination{};
    EXPECT_TRUE(link.requestInfo(destination));
    receiver.join();
    // The length leaves out the leading 0x03 and 'A'. The fourth byte compared below is still the
    // 0 it started with.
    EXPECT_EQ(link.replyLength(), 3);
    EXPECT_EQ(Bytes(destination.begin(), destination.begin() + 4), (Bytes{1, 2, 3, 0}));
}

// Requests asked without waiting go on the line one after the other and are answered on
// the link's own thread; the asker goes on at once.
TEST_F(USBlinkTest, InformationAskedForLaterIsAnsweredInTurnOnAnotherThread) {
    USBlink link(nullptr, {});
    // The callbacks run on another thread while the test polls, so both lists are touched only
    // under this lock.
    std::mutex lock;
    std::vector<std::pair<bool, int>> answers;  // answered, first reply byte
    std::vector<std::thread::id> answeredOn;
    for (int i = 0; i < 2; ++i)
        link.requestInfoLater([&](bool answered, const ReplyData& data) {
            std::lock_guard hold(lock);
            answers.emplace_back(answered, data[0]);
            answeredOn.push_back(std::this_thread::get_id());
        });
    const auto answered = [&] {
        std::lock_guard hold(lock);
        return answers.size();
    };
    EXPECT_EQ(answered(), 0u) << "nothing can have answered yet";

    // The receiver's part: read the line, answer each request with {0x03, 'A', n}.
    ReplyParser parser;
    // Numbered replies make the order visible: the first request must get 1 and the second 2.
    uint8_t next = 1;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    // The test takes the sound device's place, playing and reading one block per round. The parser
    // lives outside the loop so that a frame split between two blocks is still put together.
    while (answered() < 2 && std::chrono::steady_clock::now() < end) {
        std::array<int16_t, 2 * kLinkBlockFrames> block{};
        link.queues().modulateBlock(block, 0);
        for (const auto& c : test::decodeBlock(block.data(), link.queues().samplesPerBit())) {
            if (parser.feed(c.byte) == ReplyParser::kNoReplyYet) continue;
            if (Bytes(parser.payload().begin(), parser.payload().end()) != Bytes{',', 'A'}) continue;
            for (uint8_t b : frameOf({0x03, 'A', next})) link.pushReceived(b);
            ++next;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::lock_guard hold(lock);
    EXPECT_EQ(answers, (std::vector<std::pair<bool, int>>{{true, 1}, {true, 2}}));
    for (std::thread::id id : answeredOn) EXPECT_NE(id, std::this_thread::get_id());
}

} // namespace
} // namespace kv
