// The built-in reference input and reference output signals.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "dsp/receive/ReferenceSignals.h"
#include "tests/dsp/receive/ReceiveFixture.h"

namespace kv {
namespace {

constexpr double kPi = std::numbers::pi;

TEST(ReferenceSignalTest, InputCarrierClimbsTenDecibelsEverySixteenBuffersAndRestarts) {
    ReferenceInput ref;
    std::vector<ComplexD> iq(4096);
    std::vector<double> levels;  // amplitude at the start of every 16th buffer
    for (uint32_t count = 1; count <= 16 * 12; ++count) {
        if (count % 16 == 0) levels.push_back(ref.amplitude());
        ref.generate(count, iq.data());
    }
    // 0.707, 2.24, 7.07, ... 7070 (9 steps), then the step to 22360 would exceed 16383.
    ASSERT_GE(levels.size(), 10u);
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(levels[i], 0.707 * std::pow(std::sqrt(10.0), i), 1e-9 * levels[i] + 1e-12) << i;
    EXPECT_NEAR(levels[8], 7070.0, 1e-6);
    EXPECT_NEAR(levels[9], 0.707, 1e-9);  // restarted
}

TEST(ReferenceSignalTest, InputIsCarrierAndLinesWithAFaintNoiseFloor) {
    ReferenceInput ref;
    std::vector<ComplexD> iq(4096, ComplexD{5.0, 5.0});
    ref.generate(3, iq.data());  // not a ramp buffer: constant amplitude 0.707
    double worst = 0.0;
    for (int n = 0; n < 2048; ++n) {
        double re = 0.707 * std::cos(kPi * 1536.0 * n / 2048.0);
        double im = 0.707 * std::sin(kPi * 1536.0 * n / 2048.0);
        double b = 0.707;
        for (int h = 2; h <= 10; ++h, b *= std::sqrt(10.0)) {
            re += b * std::cos(kPi * h * n / 16.0);
            im += b * std::sin(kPi * h * n / 16.0);
        }
        // Noise of at most 0.33 (15-bit generator values), quantisation 1/64.
        worst = std::max({worst, std::fabs(iq[n].re - re), std::fabs(iq[n].im - im)});
        EXPECT_EQ(iq[n].re * 64.0, std::trunc(iq[n].re * 64.0));
    }
    EXPECT_LT(worst, 0.33 + 1.0 / 64.0);
    for (int n = 2048; n < 4096; ++n) ASSERT_EQ(iq[n].re, 0.0);
}

TEST(ReferenceSignalTest, NoiseGeneratorStaysInFifteenBits) {
    for (int i = 0; i < 100000; ++i) {
        const int v = noiseValue15();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, 32767);
    }
}

TEST(ReferenceSignalTest, OutputToneRepeatsEvery48SamplesAt48k) {
    ReferenceTone tone;
    std::vector<double> out(4096);
    tone.generate(48000, out.data());
    tone.generate(48000, out.data() + 2048);
    for (int n = 0; n < 48; ++n)
        EXPECT_NEAR(out[n], 8191.0 * std::cos(2 * kPi * n / 48) + 8191.0 * std::sin(2 * kPi * (n + 1) / 24),
                    1e-9);
    for (int n = 0; n + 48 < 4096; ++n) ASSERT_NEAR(out[n], out[n + 48], 1e-9) << n;
}

TEST(ReferenceSignalTest, ChainUsesTheReferenceModes) {
    test::useSettings(48000, 1);
    test::ReceiveRig rig;
    std::vector<int16_t> silence(2 * test::kFrames, 0);

    // Reference input: the carrier at +18000 Hz (bin 1536) dominates the spectrum.
    rig.chain->setReferenceMode(1);
    for (int i = 0; i < 2; ++i) rig.process(silence);
    const auto& bins = rig.chain->spectrum.bins;
    auto mag = [&](int k) { return std::hypot(bins[k].re, bins[k].im); };
    for (int k : {100, 800, 2048, 3000}) EXPECT_GT(mag(1536), 10 * mag(k)) << k;

    // Reference output with the AGC on: the tone replaces the audio, the AGC gain is 0.6.
    settings.agcMode = 0;
    rig.chain->setReferenceMode(2);
    rig.process(silence);
    EXPECT_EQ(rig.chain->gainControl.gain, 0.6);
    EXPECT_GT(*std::max_element(rig.right.values.end() - 2048, rig.right.values.end()), 8000.0);
}

} // namespace
} // namespace kv
