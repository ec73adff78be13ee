/*
 * Checks the CRC, the frame encoder, the reply parser and the reply classifier against fixed bytes
 * and against one another. The CRC is held to a bitwise reference and the encoder to known frames,
 * which lets the parser tests take encoder output as their input. There frameOf turns a payload
 * into a frame and parseAll feeds it byte by byte until the parser reports a class. A parser keeps
 * its state between parseAll calls, and the bad-CRC and over-length tests use that to show it
 * recovers.
 */
#include "link/protocol/Crc16.h"
#include "link/protocol/LinkBytes.h"
#include "link/protocol/LinkFrame.h"
#include "tests/support/KnownFrames.h"

#include <gtest/gtest.h>

#include <vector>

namespace kv {
namespace {

using Bytes = std::vector<uint8_t>;

// An encodeFrame result of 0, its answer when the output is too small, gives an empty vector here.
// Framing adds 10 bytes plus any stuffing, so 512 is ample for the payloads below.
Bytes frameOf(const Bytes& payload) {
    uint8_t out[512];
    const size_t n = encodeFrame(payload, out);
    return Bytes(out, out + n);
}

// Bit-by-bit CRC-16/XMODEM, the textbook form the shift-free update must equal.
uint16_t referenceCrc(uint16_t crc, uint8_t byte) {
    // The byte enters at the top because bits leave from bit 15; a 1 shifted out there folds the
    // polynomial 0x1021 back in.
    crc ^= static_cast<uint16_t>(byte << 8);
    for (int i = 0; i < 8; ++i) crc = (crc & 0x8000) ? uint16_t((crc << 1) ^ 0x1021) : uint16_t(crc << 1);
    return crc;
}

TEST(Crc16, CheckValueAndEveryByteMatchTheBitwiseDefinition) {
    const char* check = "123456789";
    EXPECT_EQ(crc16(reinterpret_cast<const uint8_t*>(check), 9), 0x31C3);
    // Each start value runs with all 256 bytes, so both the old CRC and the new byte vary in the
    // update.
    for (uint32_t crc : {0x0000u, 0xFFFFu, 0x1234u, 0x8001u, 0x7BA8u}) {
        for (int b = 0; b < 256; ++b) {
            ASSERT_EQ(crc16Update(uint16_t(crc), uint8_t(b)), referenceCrc(uint16_t(crc), uint8_t(b)))
                << "crc " << crc << " byte " << b;
        }
    }
}

TEST(EncodeFrame, KnownFramesByteForByte) {
    for (const test::KnownFrame& k : test::knownFrames()) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(frameOf(k.payload), k.frame);
    }
}

TEST(EncodeFrame, CrcBytesAreNeverStuffed) {
    // Search a payload whose CRC has a DLE in it: the frame must still end in exactly the
    // two raw CRC bytes after DLE ETX.
    for (int b = 0; b < 65536; ++b) {
        const Bytes payload{uint8_t(b >> 8), uint8_t(b)};
        const uint16_t crc = crc16(payload.data(), 2);
        if ((crc >> 8) != DLE && (crc & 0xFF) != DLE) continue;
        // A lone DLE in the payload would be doubled, which lengthens the frame and moves the CRC
        // away from indexes 10 and 11.
        if (payload[0] == DLE || payload[1] == DLE) continue;
        const Bytes f = frameOf(payload);
        // Four SYN, DLE STX, two payload bytes, DLE ETX and two CRC bytes make 12; a stuffed CRC
        // would make it longer.
        ASSERT_EQ(f.size(), 12u);
        EXPECT_EQ(f[10], crc >> 8);
        EXPECT_EQ(f[11], crc & 0xFF);
        return;
    }
    FAIL() << "no payload with a DLE in its CRC";
}

TEST(EncodeFrame, RefusesAnOutputThatIsTooSmall) {
    const Bytes payload{0x2C, 0x47};
    // One byte short of the 12 this payload needs, so the test sits exactly on the limit.
    uint8_t out[11];
    EXPECT_EQ(encodeFrame(payload, out), 0u);
    uint8_t exact[12];
    EXPECT_EQ(encodeFrame(payload, exact), 12u);
}

// Stops at the first reply and leaves the rest of the stream unfed. A stream without a complete
// valid frame, or an empty one, returns kNoReplyYet.
int parseAll(ReplyParser& parser, const Bytes& stream) {
    int result = ReplyParser::kNoReplyYet;
    for (uint8_t b : stream) {
        result = parser.feed(b);
        if (result != ReplyParser::kNoReplyYet) break;
    }
    return result;
}

TEST(ReplyParser, UndoesTheStuffingOfEveryDlePattern) {
    const Bytes payloads[] = {
        {0x03, 'A', 0x10, 0x10, 0x05},        // pair -> DLE SUB
        {0x03, 'A', 0x10, 0x05},              // lone -> DLE DLE
        {0x03, 'A', 0x10},                    // final DLE
        {0x03, 'A', 0x10, 0x10, 0x10},        // pair and lone
        {0x03, 'A', 0x10, 0x1A, 0x10, 0x03},  // a real SUB and a real ETX after DLEs
        {0x03, 'A', 0x1A, 0x03, 0x16, 0x02},
    };
    for (const Bytes& payload : payloads) {
        ReplyParser parser;
        EXPECT_EQ(parseAll(parser, frameOf(payload)), kReplyOk);
        const auto got = parser.payload();
        EXPECT_EQ(Bytes(got.begin(), got.end()), payload);
    }
}

TEST(ReplyParser, NeedsOnlySynDleStxAndIgnoresBytesBefore) {
    const Bytes full = frameOf({0x03, 'B'});
    Bytes single{0x55, 0x10, 0x03, 0xAA};  // noise, including a stray DLE ETX
    // A full frame opens with four SYN, so skipping three keeps one and skipping four, as below,
    // keeps none.
    single.insert(single.end(), full.begin() + 3, full.end());  // one SYN, then DLE STX
    ReplyParser parser;
    EXPECT_EQ(parseAll(parser, single), kReplyOk);

    Bytes noSyn(full.begin() + 4, full.end());  // DLE STX without SYN is not a frame start
    ReplyParser hunting;
    EXPECT_EQ(parseAll(hunting, noSyn), ReplyParser::kNoReplyYet);
}

TEST(ReplyParser, DropsABadCrcAndFindsTheNextFrame) {
    Bytes bad = frameOf({0x03, 'A', 1, 2});
    bad.back() ^= 0x01;
    ReplyParser parser;
    EXPECT_EQ(parseAll(parser, bad), ReplyParser::kNoReplyYet);
    // The same parser must be hunting again after the drop, or it would miss this frame.
    EXPECT_EQ(parseAll(parser, frameOf({0x83, 'C'})), kReplyRefused);
}

TEST(ReplyParser, DropsPayloadsOverTheLimitWithoutOverrunning) {
    Bytes at(kMaxReplyPayload, 0x41);
    at[0] = 0x03;
    ReplyParser parser;
    EXPECT_EQ(parseAll(parser, frameOf(at)), kReplyOk);
    EXPECT_EQ(parser.payload().size(), size_t(kMaxReplyPayload));

    Bytes over(kMaxReplyPayload + 1, 0x41);
    over[0] = 0x03;
    EXPECT_EQ(parseAll(parser, frameOf(over)), ReplyParser::kNoReplyYet);

    // 139 bytes and then a DLE pair (sent as DLE SUB) would make 141.
    Bytes pairAtEnd(kMaxReplyPayload - 1, 0x41);
    // The pair is one DLE SUB on the line but two payload bytes, so it crosses the limit of 140 in
    // a single step: 139 + 2 = 141.
    pairAtEnd[0] = 0x03;
    pairAtEnd.push_back(0x10);
    pairAtEnd.push_back(0x10);
    EXPECT_EQ(parseAll(parser, frameOf(pairAtEnd)), ReplyParser::kNoReplyYet);
    EXPECT_EQ(parseAll(parser, frameOf({0x03, 'D'})), kReplyOk);
}

TEST(ClassifyReply, ByTheFirstTwoPayloadBytes) {
    struct Case { Bytes payload; int expected; };
    const Case cases[] = {
        {{0x03, 'A'}, kReplyOk},       {{0x03, 'B', 9}, kReplyOk},   {{0x03, 'C'}, kReplyOk},
        {{0x03, 'D'}, kReplyOk},       {{0x03, 'E'}, kReplyUnknownOk}, {{0x03, 0x0F}, kReplyUnknownOk},
        {{0x83, 'B'}, kReplyRefused},  {{0x83, 'C'}, kReplyRefused}, {{0x83, 0x0F}, kReplyError0F},
        {{0x83, 'A'}, kReplyOther},    {{0x2C, 'A'}, kReplyOther},   {{0x03}, kReplyUnknownOk},
        {{0x83}, kReplyOther},         {{}, kReplyOther},
    };
    // The second byte matters only together with the first: 'A' is accepted after 0x03 but is
    // kReplyOther after 0x83. Payloads of one byte or none must also get a class.
    for (const Case& c : cases) EXPECT_EQ(classifyReply(c.payload), c.expected) << testing::PrintToString(c.payload);
}

} // namespace
} // namespace kv
