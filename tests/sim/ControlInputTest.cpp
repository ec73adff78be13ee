// The receiver's control input: line decoding, frame parsing and the commands it obeys.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "LineSignals.h"
#include "sim/ControlLineDecoder.h"
#include "sim/ReceiverState.h"
#include "sim/SimulatedQ210.h"
#include "sim/WireFormat.h"
#include "tests/support/KnownFrames.h"

namespace kv::sim {
namespace {

using Bytes = std::vector<uint8_t>;
using test::controlLine;
using test::kRates;

// The frames the program sends, shared with the program's own framing tests.
const std::vector<kv::test::KnownFrame>& kFrameVectors = kv::test::knownFrames();

// DLE STX appears here with no SYN in front, close to a frame opening, and must still be skipped.
const Bytes kNoise = {0x00, 0x10, 0x10, 0x02};

// One parser takes the whole stream, so any state a bad frame leaves behind is still there when
// the next one arrives.
std::vector<Bytes> parseAll(const Bytes& bytes) {
    FrameParser parser;
    std::vector<Bytes> payloads;
    Bytes payload;
    for (uint8_t b : bytes)
        if (parser.push(b, payload)) payloads.push_back(payload);
    return payloads;
}

// The line has to hold whole stereo blocks, as controlLine makes them: each step advances 4096
// values, left and right for 2048 frames, and a shorter tail would be read past its end.
Bytes decodeLine(const std::vector<int16_t>& line, int fs) {
    ControlLineDecoder decoder(fs);
    Bytes bytes;
    // Fed in blocks as a sound device delivers them.
    for (size_t at = 0; at < line.size(); at += 2 * test::kBlock)
        decoder.feed(line.data() + at, test::kBlock, bytes);
    return bytes;
}

TEST(ReceiverFraming, CrcAndReplyFramesFollowTheWireFormat) {
    const char* check = "123456789";
    // 0x31C3 is the standard check value of CRC-16/XMODEM for these nine digits, so crc16 is tied
    // to the standard and not just to the frames below.
    EXPECT_EQ(crc16(reinterpret_cast<const uint8_t*>(check), 9), 0x31C3);
    for (const kv::test::KnownFrame& v : kFrameVectors) EXPECT_EQ(buildFrame(v.payload), v.frame);
}

TEST(ReceiverFraming, FrameVectorsDecodeFromTheControlLineAtEveryRate) {
    for (int fs : kRates) {
        for (const kv::test::KnownFrame& v : kFrameVectors) {
            SCOPED_TRACE(testing::Message() << fs << " Hz, payload length " << v.payload.size());
            const Bytes bytes = decodeLine(controlLine(v.frame, fs), fs);
            EXPECT_EQ(bytes, v.frame);
            const auto payloads = parseAll(bytes);
            ASSERT_EQ(payloads.size(), 1u);
            EXPECT_EQ(payloads[0], v.payload);
        }
    }
}

TEST(ReceiverFraming, LongFrameSurvivesBlockBoundariesAndTheCutLastSlot) {
    // 130 payload bytes with DLEs: about 150 characters, ten blocks at 48000 Hz; at 11025 Hz
    // the 57th slot of every block loses its last stop-bit samples.
    Bytes payload;
    // Every seventh byte is a DLE, 19 in all, and each is doubled on the wire, which makes 149
    // characters before the frame's own. At 48000 Hz a slot takes 12 * 11 = 132 samples, so a
    // block carries 15 of them.
    for (int i = 0; i < 130; ++i) payload.push_back(static_cast<uint8_t>(i % 7 == 0 ? 0x10 : i * 37));
    for (int fs : kRates) {
        SCOPED_TRACE(fs);
        const auto payloads = parseAll(decodeLine(controlLine(buildFrame(payload), fs), fs));
        ASSERT_EQ(payloads.size(), 1u);
        EXPECT_EQ(payloads[0], payload);
    }
}

TEST(ReceiverFraming, ParserDropsBadFramesAndAcceptsOneSyn) {
    Bytes badCrc = kFrameVectors[0].frame;
    // One flipped bit in the last CRC byte leaves the framing intact, so only the CRC comparison
    // can reject the frame.
    badCrc.back() ^= 1;
    EXPECT_TRUE(parseAll(badCrc).empty());

    const Bytes oneSyn = {0x16, 0x10, 0x02, 0x2C, 0x41, 0x10, 0x03, 0x1B, 0x6E};
    ASSERT_EQ(parseAll(oneSyn).size(), 1u);

    // 0x55 needs no stuffing, so the length, one byte over the limit, is all that is wrong here.
    Bytes tooLong(kMaxPayload + 1, 0x55);
    EXPECT_TRUE(parseAll(buildFrame(tooLong)).empty());

    // A bad frame does not hide the good one after it; noise before it is ignored.
    Bytes stream;
    // The cast is needed because badCrc is not const: the list would otherwise mix two pointer
    // types and its element type could not be deduced.
    for (const Bytes* part : {&kNoise, static_cast<const Bytes*>(&badCrc), &kFrameVectors[1].frame})
        for (uint8_t b : *part) stream.push_back(b);
    const auto payloads = parseAll(stream);
    ASSERT_EQ(payloads.size(), 1u);
    EXPECT_EQ(payloads[0], kFrameVectors[1].payload);
}

// Frames as the link sends them, through the simulated receiver's playback side.
void playFrames(SimulatedQ210& q210, const std::vector<Bytes>& payloads, int antenna = 0) {
    Bytes bytes;
    for (const Bytes& p : payloads) {
        const Bytes f = buildFrame(p);
        bytes.insert(bytes.end(), f.begin(), f.end());
        bytes.push_back(SYN);
    }
    // With no payloads this is a single idle block that carries just the antenna level on the left
    // channel.
    const std::vector<int16_t> line = controlLine(bytes, q210.sampleRate(), antenna);
    for (size_t at = 0; at < line.size(); at += 2 * test::kBlock) q210.play(line.data() + at, test::kBlock);
}

TEST(ReceiverCommands, TuningMessagesSetLoAttenuatorIfGainAndBand) {
    for (int fs : kRates) {
        SCOPED_TRACE(fs);
        SimulatedQ210 q210(fs);
        EXPECT_FALSE(q210.state().started);
        // Start; band and controls for 7.5 MHz with ATT-10 and IF +20; LO 7500000 Hz
        // (word 447392426 = 1AAAAAAA).
        playFrames(q210, {{0x2C, 0x46, 0x03, 0x00, 0x00},
                          {0x2C, 0x46, 0x02, 0xC2, 0x00, 0x29, 0, 0, 0, 0},
                          {0x2C, 0x46, 0x01, 0xAA, 0xAA, 0xAA, 0x1A, 0x00, 0x00, 0x00}},
                   1);
        const ReceiverState& s = q210.state();
        EXPECT_TRUE(s.started);
        // The word travels low byte first and counts steps of 72 MHz / 2^32, about 0.0168 Hz. 7.5
        // MHz is 447392426.67 steps; dropping the fraction leaves the LO about 0.011 Hz low,
        // inside the tolerance below.
        EXPECT_EQ(s.tuningWord, 447392426u);
        EXPECT_NEAR(s.nominalLoHz(), 7500000.0, 0.02);
        // The reference error scales with the LO: at 7.5 MHz the shift is 7.5 / 48, about 0.156,
        // of kReferenceErrorHz.
        EXPECT_NEAR(actualLoHz(s.tuningWord), 7500000.0 * (1 + kReferenceErrorHz / 48e6), 0.02);
        EXPECT_EQ(s.attenuationDb(), 10.0);
        EXPECT_EQ(s.ifGainDb(), 20.0);
        EXPECT_EQ(s.bandValue, 41);
        EXPECT_EQ(s.antenna, 1);
    }
}

TEST(ReceiverCommands, ControlByteBitsSelectPadsAndIfGain) {
    struct Case {
        uint8_t control;
        double attenuationDb, ifGainDb;
    };
    // The two low bits pick the IF gain: 0 to 3 give -10, 0, +20 and +40 dB. Bit 0x40 adds 10 dB
    // of attenuation and 0x20 adds 20, so 0xE2 gives 30. The last row shows that the top bit
    // affects neither.
    const Case cases[] = {{0x80, 0, -10}, {0x81, 0, 0}, {0xC2, 10, 20}, {0xA3, 20, 40},
                          {0xE2, 30, 20}, {0x02, 0, 20}};
    for (const Case& c : cases) {
        ReceiverState s;
        obeyCommand(s, {0x2C, 0x46, 0x02, c.control, 0x01, 0xFF, 0, 0, 0, 0});
        EXPECT_EQ(s.attenuationDb(), c.attenuationDb) << std::hex << int{c.control};
        EXPECT_EQ(s.ifGainDb(), c.ifGainDb) << std::hex << int{c.control};
        // The band travels high byte first, unlike the tuning word: 0x01 0xFF is 256 + 255.
        EXPECT_EQ(s.bandValue, 511);
    }
}

TEST(ReceiverCommands, TuningWordRoundTripsTheLo) {
    for (double lo : {24000.0, 6995000.0, 7000000.0, 29940000.0}) {
        ReceiverState s;
        s.tuningWord = tuningWordFor(lo);
        EXPECT_NEAR(s.nominalLoHz(), lo, 72e6 / 4294967296.0) << lo;
    }
}

TEST(ReceiverCommands, InformationRequestAndGoAreAnsweredWithTheIdentity) {
    ReceiverState s;
    Bytes expected = {0x03, 'A'};
    const Bytes id = identityBlock();
    ASSERT_GE(id.size(), 16u);
    // What the configuration dialog shows of it: the first 16 bytes in hexadecimal.
    std::string shown;
    char hex[3];
    for (int i = 0; i < 16; ++i) {
        std::snprintf(hex, sizeof hex, "%02X", id[i]);
        shown += hex;
    }
    EXPECT_EQ(shown, "5132313001070003345153020000BB80");
    expected.insert(expected.end(), id.begin(), id.end());
    EXPECT_EQ(obeyCommand(s, {0x2C, 0x41}), expected);
    EXPECT_EQ(obeyCommand(s, {0x2C, 0x47}), expected);
    // Both counters are read after both commands, so a request that also counted as a Go would
    // show up as 2.
    EXPECT_EQ(s.infoRequests, 1);
    EXPECT_EQ(s.goCount, 1);
    // Tuning, control and Start messages have no answer; nor has anything unknown.
    EXPECT_TRUE(obeyCommand(s, {0x2C, 0x46, 0x03, 0x00, 0x00}).empty());
    EXPECT_TRUE(obeyCommand(s, {0x2C, 0x5A}).empty());
    EXPECT_TRUE(obeyCommand(s, {0x41}).empty());
}

TEST(ReceiverCommands, SilentControlLineKeepsTheAntenna) {
    SimulatedQ210 q210(48000);
    playFrames(q210, {}, 1);
    EXPECT_EQ(q210.state().antenna, 1);
    // Zero on the left channel is neither antenna level, 32682 or -32683, so the last choice has
    // to stand.
    std::vector<int16_t> silence(2 * test::kBlock, 0);
    q210.play(silence.data(), test::kBlock);
    EXPECT_EQ(q210.state().antenna, 1);
    playFrames(q210, {}, 0);
    EXPECT_EQ(q210.state().antenna, 0);
}

} // namespace
} // namespace kv::sim
