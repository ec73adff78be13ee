// The in-band data receiver: 4800 bit/s characters on the I channel reach the link.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsp/receive/InbandDataReceiver.h"
#include "tests/dsp/receive/ReceiveFixture.h"

namespace kv {
namespace {

// The line signal of `bytes` sent back to back (one stop bit each), preceded and followed
// by idle mark: `amplitude` for a 0 bit (space, also the start bit), -amplitude for a 1
// bit (mark, also idle and stop). `phase` moves the bit clock against the sample clock
// (fraction of a sample).
std::vector<double> lineSignal(const std::vector<uint8_t>& bytes, int rate, double amplitude,
                               double phase, int idleSamples = 400) {
    std::vector<int> bits(0);
    for (uint8_t b : bytes) {
        bits.push_back(0);
        for (int i = 0; i < 8; ++i) bits.push_back((b >> i) & 1);
        bits.push_back(1);
    }
    const double perBit = rate / 4800.0;
    const int length = idleSamples * 2 + static_cast<int>(bits.size() * perBit) + 1;
    std::vector<double> s(length, -amplitude);
    for (int n = idleSamples; n < length; ++n) {
        const double t = (n - idleSamples + phase) / perBit;
        const auto bit = static_cast<std::size_t>(t);
        if (bit < bits.size()) s[n] = bits[bit] ? -amplitude : amplitude;
    }
    return s;
}

TEST(InbandDataTest, BackToBackCharactersDecodeAtEverySampleRate) {
    const std::vector<uint8_t> message = {0x55, 0x00, 0xFF, 0xA3, 0x10, 0x7E, 0x81, 0x16,
                                          0x02, 0x2C, 0xC5, 0x01, 0xFE, 0x3C, 0x80, 0x03};
    for (int rate : {48000, 44100, 22050, 11025}) {
        for (double phase : {0.0, 0.3, 0.7}) {
            InbandDataReceiver rx;
            rx.setSampleRate(rate);
            std::vector<uint8_t> got;
            for (double v : lineSignal(message, rate, 32767, phase))
                rx.feed(v, [&](uint8_t b) { got.push_back(b); });
            EXPECT_EQ(got, message) << rate << " Hz, phase " << phase;
        }
    }
}

// A block that cannot open the gate takes the short way; its level stays that of the
// same samples fed one at a time (quiet noise, and a level already near the gate).
TEST(InbandDataTest, QuietBlocksKeepTheSampleBySampleLevel) {
    for (double amplitude : {300.0, 8000.0}) {
        InbandDataReceiver block, single;
        block.setSampleRate(48000);
        single.setSampleRate(48000);
        std::vector<ComplexD> iq(kBlockSize);
        uint32_t seed = 7;
        for (int b = 0; b < 3; ++b) {
            for (auto& v : iq) {
                seed = seed * 1664525u + 1013904223u;
                v = {amplitude * ((seed >> 8) / 8388608.0 - 1.0), 0.0};
            }
            block.feedBlock(iq.data(), kBlockSize, {});
            for (const auto& v : iq) single.feed(v.re, {});
            ASSERT_GT(single.level(), 0.0);
            EXPECT_NEAR(block.level(), single.level(), 1e-12 * single.level())
                << "amplitude " << amplitude << ", block " << b;
        }
    }
}

TEST(InbandDataTest, FramingErrorIsDropped) {
    // A character whose stop bit is a space: nothing is handed on.
    InbandDataReceiver rx;
    rx.setSampleRate(48000);
    std::vector<double> s(400, -32767.0);
    for (int bit = 0; bit < 10; ++bit)
        for (int k = 0; k < 10; ++k) s.push_back(bit == 0 || bit == 9 ? 32767.0 : -32767.0);
    s.insert(s.end(), 400, -32767.0);
    int got = 0;
    for (double v : s) rx.feed(v, [&](uint8_t) { ++got; });
    EXPECT_EQ(got, 0);
}

TEST(InbandDataTest, NonFiniteAndHugeSamplesDoNotCloseTheGate) {
    // One bad sample just ahead of the idle line: the message after it decodes in full.
    const std::vector<uint8_t> message = {0x55, 0xA3, 0x16};
    const double bad[] = {std::nan(""), INFINITY, -INFINITY, 1e300, -1e19};
    for (double b : bad) {
        InbandDataReceiver rx;
        rx.setSampleRate(48000);
        std::vector<uint8_t> got;
        rx.feed(b, [&](uint8_t v) { got.push_back(v); });
        for (double v : lineSignal(message, 48000, 32767, 0.0))
            rx.feed(v, [&](uint8_t v) { got.push_back(v); });
        EXPECT_EQ(got, message) << "after " << b;
        EXPECT_TRUE(std::isfinite(rx.level())) << "after " << b;
    }
}

// Through the whole chain: the square wave on the left channel of the capture.
class InbandChainTest : public ::testing::TestWithParam<int> {};

TEST_P(InbandChainTest, StrongLineReachesTheLinkWeakLineDoesNot) {
    test::useSettings(48000, 2);
    for (double amplitude : {32767.0, 8000.0}) {
        test::ReceiveRig rig;
        const auto line = lineSignal({0x55}, 48000, amplitude, 0.0, GetParam());
        std::vector<int16_t> frames(2 * test::kFrames, 0);
        for (std::size_t n = 0; n < 2 * test::kFrames / 2; ++n)
            frames[2 * n] = static_cast<int16_t>(n < line.size() ? line[n] : -amplitude);
        rig.process(frames);
        if (amplitude > 30000) {
            EXPECT_EQ(rig.link.bytes, std::vector<uint8_t>{0x55});
        } else {
            EXPECT_TRUE(rig.link.bytes.empty());
            EXPECT_LT(rig.chain->dataReceiver().level(), 30720.0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(IdleBeforeStart, InbandChainTest, ::testing::Values(300, 1200));

} // namespace
} // namespace kv
