#include "dsp/GainControl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

#include "dsp/Biquad.h"
#include "dsp/BlockSize.h"
#include "dsp/Modes.h"

namespace kv {
namespace {

constexpr int kSub = 512; // AGC sub-block

std::vector<double> constantBlock(double v) { return std::vector<double>(kBlockSize, v); }

std::vector<double> sineBlock(double peak) {
    std::vector<double> x(kBlockSize);
    for (int n = 0; n < kBlockSize; ++n)
        x[n] = peak * std::sin(2.0 * std::numbers::pi * n / 64.0);
    return x;
}

TEST(Agc, SteadySineAtTargetPeakSettlesAtGainOne) {
    GainControl agc;
    auto x = sineBlock(8192.0);
    const auto in = x;
    agc.AgcMono(x.data(), 0, kModeAm);
    // First sub-block ramps from the initial 0.1 to the target 1; then gain 1.
    for (int l = 0; l < kSub; ++l)
        ASSERT_NEAR(x[l], in[l] * (0.1 + 0.9 * l / kSub), 1e-9) << l;
    for (int n = kSub; n < kBlockSize; ++n)
        ASSERT_DOUBLE_EQ(x[n], in[n]) << n;
    EXPECT_DOUBLE_EQ(agc.gain, 1.0);
    agc.AgcMono(x.data(), 0, kModeAm);
    EXPECT_DOUBLE_EQ(agc.gain, 1.0);
}

// After an attack the gain holds for h sub-blocks, then rises by g' = t m + (1 - t) g.
// A weak constant input of 1.0 asks for the maximum gain 4096 and shows the gain of every
// sample in the output.
TEST(Agc, HoldsForTheHangTimeThenReleasesAtItsRate) {
    struct Case {
        int agcMode;
        int mode;
        double release;
        int hang;
    };
    const Case cases[] = {
        {1, kModeUsb, 0.1, 30},  {1, kModeAm, 0.1, 5},     {2, kModeCw, 0.002, 200},
        {2, kModeFm, 0.002, 50}, {0, kModeLsb, 0.01, 100}, {0, kModeAmSync, 0.01, 50},
        {-1, kModeUsb, 0.01, 100}, // any other value behaves as Normal
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "agcMode " << c.agcMode << ", mode " << c.mode);
        GainControl agc;
        auto strong = sineBlock(8192.0);
        agc.AgcMono(strong.data(), c.agcMode, c.mode);
        ASSERT_DOUBLE_EQ(agc.gain, 1.0);

        std::vector<double> gains; // gain at the last sample of every sub-block
        std::vector<double> firsts;
        while (gains.size() < static_cast<size_t>(c.hang + 2)) {
            auto weak = constantBlock(1.0);
            agc.AgcMono(weak.data(), c.agcMode, c.mode);
            for (int s = 0; s < 4; ++s) {
                gains.push_back(weak[s * kSub + kSub - 1]);
                firsts.push_back(weak[s * kSub]);
            }
        }
        for (int s = 0; s < c.hang; ++s)
            ASSERT_DOUBLE_EQ(gains[s], 1.0) << "sub-block " << s << " should hang";
        const double g1 = c.release * 4096.0 + (1.0 - c.release) * 1.0;
        EXPECT_DOUBLE_EQ(firsts[c.hang], 1.0);
        EXPECT_NEAR(gains[c.hang], 1.0 + (g1 - 1.0) * 511.0 / 512.0, 1e-9);
        const double g2 = c.release * 4096.0 + (1.0 - c.release) * g1;
        EXPECT_NEAR(gains[c.hang + 1], g1 + (g2 - g1) * 511.0 / 512.0, 1e-9);
    }
}

TEST(Agc, SilenceAsksForTheMaximumGain) {
    GainControl agc;
    auto x = constantBlock(0.0);
    agc.AgcMono(x.data(), 0, kModeAm);
    EXPECT_DOUBLE_EQ(agc.gain, 4096.0); // below the initial target 100000: an attack
    EXPECT_DOUBLE_EQ(agc.blockNorm, 0.0);
    for (double v : x)
        ASSERT_EQ(v, 0.0);
}

TEST(Agc, StrongSignalAfterSilenceRampsDownWithinOneSubBlock) {
    GainControl agc;
    auto quiet = constantBlock(1.0);
    agc.AgcMono(quiet.data(), 0, kModeAm);
    ASSERT_DOUBLE_EQ(agc.gain, 4096.0);

    // Strong from the second sub-block on: m = 8192 / 8192 = 1.
    auto x = constantBlock(1.0);
    for (int n = kSub; n < kBlockSize; ++n)
        x[n] = 8192.0;
    agc.AgcMono(x.data(), 0, kModeAm);
    for (int l = 0; l < kSub; ++l)
        ASSERT_DOUBLE_EQ(x[l], 4096.0) << l; // still the old gain
    for (int l = 0; l < kSub; ++l)
        ASSERT_NEAR(x[kSub + l], 8192.0 * (4096.0 + (1.0 - 4096.0) * l / kSub), 1e-6) << l;
    for (int n = 2 * kSub; n < kBlockSize; ++n)
        ASSERT_DOUBLE_EQ(x[n], 8192.0) << n;
    EXPECT_DOUBLE_EQ(agc.gain, 1.0);
    EXPECT_EQ(agc.hangCount, 49); // normal AM hang 50, counted down once after the attack
}

TEST(Agc, StereoFollowsTheControlSignalAndScalesBothChannels) {
    GainControl agc;
    auto control = sineBlock(8192.0);
    const auto controlIn = control;
    auto left = constantBlock(2.0);
    auto right = constantBlock(-3.0);
    agc.AgcStereo(left.data(), right.data(), control.data(), 0, kModeCquam);
    EXPECT_EQ(control, controlIn);
    for (int l = 0; l < kSub; ++l) {
        const double g = 0.1 + 0.9 * l / kSub;
        ASSERT_NEAR(left[l], 2.0 * g, 1e-12);
        ASSERT_NEAR(right[l], -3.0 * g, 1e-12);
    }
    EXPECT_DOUBLE_EQ(left.back(), 2.0);
    EXPECT_DOUBLE_EQ(right.back(), -3.0);
    EXPECT_NEAR(agc.blockNorm, std::sqrt(2048.0 * 8192.0 * 8192.0 / 2.0), 1e-6);
}

TEST(LevelReport, ScalesTheBlockNormToTenThousandthsOfADecibel) {
    struct Case {
        bool stereo;
        double norm;
        double offsetDb;
        int32_t expected;
    };
    const Case cases[] = {
        {false, 1.0, 0.0, 1052000},   {true, 1.0, 0.0, 1082000},
        {false, 10.0, 0.0, 852000},   {false, 1.0, 10.0, 952000},
        {false, 0.0, 0.0, 2052000},   // silence reads as the floor norm 1e-5
        {false, 1e-300, 0.0, 2052000}, // and so does anything weaker
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "norm " << c.norm << (c.stereo ? " stereo" : " mono"));
        GainControl agc;
        // A block whose norm is c.norm: one value, the rest 0.
        auto x = constantBlock(0.0);
        x[0] = c.norm;
        auto y = x;
        if (c.stereo)
            agc.AgcStereo(y.data(), y.data(), x.data(), 0, kModeCquam);
        else
            agc.AgcMono(x.data(), 0, kModeAm);
        EXPECT_EQ(agc.levelReport(c.offsetDb), c.expected);
    }
}

std::vector<ComplexD> squareWave(double amplitude) {
    std::vector<ComplexD> iq(kBlockSize);
    for (int n = 0; n < kBlockSize; ++n) {
        const double v = (n / 8) % 2 ? amplitude : -amplitude;
        iq[n] = {v, -v};
    }
    return iq;
}

TEST(Overload, ProtectionZeroesTheBufferAndHoldsFiveBuffers) {
    GainControl gc;
    gc.gain = 37.0;
    auto loud = squareWave(32767.0);
    gc.DetectOverload(loud.data(), true);
    EXPECT_EQ(gc.peak, 32767.0);
    for (const auto& v : loud)
        ASSERT_TRUE(v.re == 0.0 && v.im == 0.0);
    EXPECT_EQ(gc.overloadState, kOverloadProtecting);
    EXPECT_DOUBLE_EQ(gc.gain, 0.004);
    EXPECT_DOUBLE_EQ(gc.heldGain, 0.004);
    EXPECT_DOUBLE_EQ(gc.lastTarget, 0.004);
    EXPECT_EQ(gc.hangCount, 4);

    std::vector<int> states;
    for (int b = 0; b < 5; ++b) {
        auto quiet = squareWave(1000.0);
        gc.DetectOverload(quiet.data(), true);
        EXPECT_EQ(quiet[0].re, -1000.0); // quiet buffers pass untouched
        states.push_back(gc.overloadState);
    }
    EXPECT_EQ(states, (std::vector<int>{2, 2, 2, 2, 0}));
}

TEST(Overload, DetectionWithoutProtectionOrWithoutSustainedLevel) {
    // Without protection a full-scale buffer is only flagged.
    GainControl off;
    auto loud = squareWave(32767.0);
    off.DetectOverload(loud.data(), false);
    EXPECT_EQ(off.overloadState, kOverloadDetected);
    EXPECT_EQ(loud[0].re, -32767.0);

    // With protection, a lone spike above 32256 is flagged but not cut.
    GainControl on;
    auto spike = squareWave(100.0);
    spike[7].im = -32300.0;
    on.DetectOverload(spike.data(), true);
    EXPECT_EQ(on.overloadState, kOverloadDetected);
    EXPECT_EQ(on.peak, 32300.0);
    EXPECT_EQ(spike[7].im, -32300.0);

    // Values beyond the 16-bit range count as full scale instead of wrapping.
    GainControl big;
    auto huge = squareWave(1e6);
    big.DetectOverload(huge.data(), false);
    EXPECT_EQ(big.peak, 32768.0);
}

// The peak is the largest magnitude of the 16-bit samples the values truncate to, with
// saturation at 32767 and -32768 (a non-number counts as -32768), in I as in Q.
TEST(Overload, PeakOfOneValueByItsSixteenBitSample) {
    const struct {
        double value, peak;
    } cases[] = {{0.99, 0.0},       {-0.99, 0.0},     {1234.7, 1234.0},  {-1234.7, 1234.0},
                 {32767.9, 32767.0}, {40000.0, 32767.0}, {-32767.9, 32767.0}, {-32768.5, 32768.0},
                 {-1e9, 32768.0},   {INFINITY, 32767.0}, {-INFINITY, 32768.0}, {NAN, 32768.0}};
    for (const auto& c : cases)
        for (bool inQ : {false, true}) {
            SCOPED_TRACE(c.value);
            GainControl gc;
            std::vector<ComplexD> iq(kBlockSize, ComplexD{0.0, 0.0});
            (inQ ? iq[900].im : iq[900].re) = c.value;
            gc.DetectOverload(iq.data(), false);
            EXPECT_EQ(gc.peak, c.peak);
        }
}

TEST(NoiseBlanker, ClipsAnImpulseToTwiceTheRunningAverage) {
    GainControl gc;
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(-100.0, 100.0);
    std::vector<ComplexD> iq(kBlockSize);
    for (int b = 0; b < 600; ++b) {
        for (auto& v : iq)
            v = {u(rng), u(rng)};
        gc.NoiseBlank(iq.data());
    }
    // Mean of |I| + |Q| per sample is 100, so the average settles near 100 / 2 = 50.
    EXPECT_NEAR(gc.blankerAverage, 50.0, 2.0);

    for (auto& v : iq)
        v = {u(rng), u(rng)};
    iq[1000] = {30000.0, -30000.0};
    gc.NoiseBlank(iq.data());
    const double limit = 2.0 * gc.blankerAverage;
    EXPECT_DOUBLE_EQ(iq[1000].re, limit);
    EXPECT_DOUBLE_EQ(iq[1000].im, -limit);
    for (const auto& v : iq)
        ASSERT_TRUE(std::fabs(v.re) <= limit && std::fabs(v.im) <= limit);
}

TEST(ConditionOutput, ByMode) {
    // DRM: gain 1.2 and the DC estimates cleared.
    {
        GainControl gc;
        gc.outDc = 5.0;
        gc.auxDc = -5.0;
        auto out = constantBlock(10.0), aux = constantBlock(1.0);
        gc.ConditionOutput(out.data(), aux.data(), kModeDrm);
        EXPECT_DOUBLE_EQ(out[100], 12.0);
        EXPECT_DOUBLE_EQ(aux[100], 1.2);
        EXPECT_EQ(gc.outDc, 0.0);
        EXPECT_EQ(gc.auxDc, 0.0);
    }
    // Other modes: out[n] -= d; d += out[n] / 50, so a constant decays away.
    {
        GainControl gc;
        auto out = constantBlock(10.0), aux = constantBlock(-4.0);
        gc.ConditionOutput(out.data(), aux.data(), kModeUsb);
        EXPECT_DOUBLE_EQ(out[0], 10.0);
        EXPECT_DOUBLE_EQ(out[1], 10.0 - 10.0 / 50.0);
        EXPECT_NEAR(out.back(), 0.0, 1e-9);
        EXPECT_NEAR(aux.back(), 0.0, 1e-9);
        EXPECT_NEAR(gc.outDc, 10.0, 1e-9);
    }
    // C-QUAM: the high-pass stops DC and passes 1 kHz at 48000 Hz; DC estimates untouched.
    {
        GainControl gc;
        gc.outDc = 3.0;
        std::vector<double> out(kBlockSize), aux(kBlockSize);
        for (int b = 0; b < 4; ++b) {
            for (int n = 0; n < kBlockSize; ++n) {
                out[n] = 1000.0;
                aux[n] = 1000.0 * std::sin(2.0 * std::numbers::pi * 1000.0 * (b * kBlockSize + n) / 48000.0);
            }
            gc.ConditionOutput(out.data(), aux.data(), kModeCquam);
        }
        EXPECT_NEAR(out.back(), 0.0, 1e-3);
        double peak = 0.0;
        for (double v : aux)
            peak = std::max(peak, std::fabs(v));
        // The section's own response at 1 kHz (a slight peak above its corner).
        const std::complex<double> z = std::polar(1.0, -2.0 * std::numbers::pi * 1000.0 / 48000.0);
        const double gain1k = std::abs(0.963695080047 * (1.0 - 2.0 * z + z * z) /
                                       (1.0 - 1.92607167828 * z + 0.928708641906 * z * z));
        EXPECT_NEAR(peak, 1000.0 * gain1k, 0.005 * 1000.0);
        EXPECT_EQ(gc.outDc, 3.0);
    }
}

// The filter in runs of eight against the sample-by-sample section, both channels with
// their own input and state, over three blocks so that each block starts from the state
// the last one left.
TEST(Biquad, RunsOfEightFollowTheSampleBySampleFilter) {
    std::mt19937 rng(7);
    std::normal_distribution<double> noise(0.0, 1.0);
    struct Case {
        const char* name;
        double (*input)(int n, double noise);
    };
    const Case cases[] = {
        {"noise on a DC offset", [](int, double v) { return 300.0 + 100.0 * v; }},
        {"impulse", [](int n, double) { return n == 5 ? 1000.0 : 0.0; }},
        {"step", [](int n, double) { return n < 3000 ? 0.0 : -500.0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Biquad runs1 = kCquamHighPass, runs2 = kCquamHighPass;
        runs2.w1 = 12.0;
        runs2.w2 = -7.5;
        Biquad plain1 = runs1, plain2 = runs2;
        for (int b = 0; b < 3; ++b) {
            std::vector<double> x1(kBlockSize), x2(kBlockSize);
            for (int n = 0; n < kBlockSize; ++n) {
                x1[n] = c.input(b * kBlockSize + n, noise(rng));
                x2[n] = 0.5 * c.input(b * kBlockSize + n + 1, noise(rng));
            }
            std::vector<double> y1 = x1, y2 = x2;
            filterBlocksInRuns(runs1, y1.data(), runs2, y2.data());
            // The output is a small difference of large states (the section's gain to w at
            // DC is about 380): the rounding to allow scales with w.
            for (int n = 0; n < kBlockSize; ++n) {
                const double e1 = plain1.process(x1[n]), e2 = plain2.process(x2[n]);
                ASSERT_NEAR(y1[n], e1, 1e-14 * (1.0 + std::fabs(plain1.w1))) << "block " << b << ", " << n;
                ASSERT_NEAR(y2[n], e2, 1e-14 * (1.0 + std::fabs(plain2.w1))) << "block " << b << ", " << n;
            }
            EXPECT_NEAR(runs1.w1, plain1.w1, 1e-14 * (1.0 + std::fabs(plain1.w1)));
            EXPECT_NEAR(runs1.w2, plain1.w2, 1e-14 * (1.0 + std::fabs(plain1.w2)));
            EXPECT_NEAR(runs2.w1, plain2.w1, 1e-14 * (1.0 + std::fabs(plain2.w1)));
            EXPECT_NEAR(runs2.w2, plain2.w2, 1e-14 * (1.0 + std::fabs(plain2.w2)));
        }
    }
}

} // namespace
} // namespace kv
