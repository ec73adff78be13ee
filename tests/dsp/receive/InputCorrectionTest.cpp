// The fixed I/Q correction of live capture and of recorded files.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "dsp/receive/IqInputCorrection.h"

namespace kv {
namespace {

std::vector<int16_t> randomFrames(int count) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> d(-32768, 32767);
    std::vector<int16_t> f(2 * count);
    for (auto& v : f) v = static_cast<int16_t>(d(rng));
    return f;
}

TEST(InputCorrectionTest, NoCorrectionGivesIEqualLAndQEqualMinusRExactly) {
    const auto f = randomFrames(2048);
    std::vector<ComplexD> iq(2048);
    double previous = 0.0;
    correctCapture(f.data(), 2048, {0, 1.0, 0.0}, previous, iq.data());
    for (int n = 0; n < 2048; ++n) {
        ASSERT_EQ(iq[n].re, f[2 * n]) << n;
        ASSERT_EQ(iq[n].im, -f[2 * n + 1]) << n;
    }
}

TEST(InputCorrectionTest, DelayVariantsShiftOneChannelAcrossBuffers) {
    // Two buffers of four frames: L = 10, 20, ... ; R = 1, 2, ...
    const std::vector<int16_t> a = {10, 1, 20, 2, 30, 3, 40, 4};
    const std::vector<int16_t> b = {50, 5, 60, 6, 70, 7, 80, 8};
    std::vector<ComplexD> iq(4);
    double previous = 0.0;

    correctCapture(a.data(), 4, {+1, 2.0, 0.0}, previous, iq.data());
    correctCapture(b.data(), 4, {+1, 2.0, 0.0}, previous, iq.data());
    // I is the gained L of the frame before; Q = -R of this frame.
    EXPECT_EQ(iq[0].re, 80.0);
    EXPECT_EQ(iq[1].re, 100.0);
    EXPECT_EQ(iq[0].im, -5.0);

    previous = 0.0;
    correctCapture(a.data(), 4, {-1, 2.0, 0.0}, previous, iq.data());
    correctCapture(b.data(), 4, {-1, 2.0, 0.0}, previous, iq.data());
    // Q carries +R of the frame before (the sign opposite to the other variants).
    EXPECT_EQ(iq[0].re, 100.0);
    EXPECT_EQ(iq[0].im, 4.0);
    EXPECT_EQ(iq[1].im, 5.0);
}

TEST(InputCorrectionTest, PhaseUsesItsOwnUnitAndGainScalesI) {
    const std::vector<int16_t> f = {1000, 500};
    ComplexD iq[1];
    double previous = 0.0;
    correctCapture(f.data(), 1, {0, 1.5, 10.0}, previous, iq);
    const double phi = 10.0 * 0.01747722;
    EXPECT_DOUBLE_EQ(iq[0].re, 1500.0);
    EXPECT_DOUBLE_EQ(iq[0].im, -(500.0 / std::cos(phi) + std::tan(phi) * 1500.0));
}

TEST(InputCorrectionTest, RecordedFilesKeepTheirSignAndSkipThePhase) {
    const std::vector<int16_t> f = {100, 7, 200, -9};
    ComplexD iq[2];
    double previous = 0.0;
    correctRecorded(f.data(), 2, {0, 2.0, 20.0}, previous, iq);
    EXPECT_EQ(iq[0].re, 100.0);
    EXPECT_EQ(iq[0].im, 7.0);
    EXPECT_EQ(iq[1].im, -9.0);
    correctRecorded(f.data(), 2, {1, 2.0, 20.0}, previous, iq);
    EXPECT_EQ(iq[0].re, 0.0);    // gained previous L
    EXPECT_EQ(iq[1].re, 200.0);
    EXPECT_EQ(iq[1].im, -9.0);
}

} // namespace
} // namespace kv
