#include "dsp/Demodulator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include "dsp/GainControl.h"
#include "dsp/Modes.h"
#include "dsp/reference/Twins.h"

namespace kv {
namespace {

constexpr double kPi = std::numbers::pi;

struct Outputs {
    std::vector<double> out = std::vector<double>(kBlockSize, 7.0); // 7: not yet written
    std::vector<double> aux = std::vector<double>(kBlockSize, 7.0);
};

// y[n] = amplitude e^(j (omega (n + start) + phase0))
std::vector<ComplexD> phasor(double amplitude, double omega, long start = 0, double phase0 = 0.0) {
    std::vector<ComplexD> y(kBlockSize);
    for (int n = 0; n < kBlockSize; ++n) {
        const double phi = omega * static_cast<double>(n + start) + phase0;
        y[n] = {amplitude * std::cos(phi), amplitude * std::sin(phi)};
    }
    return y;
}

bool allFinite(const std::vector<double>& x) {
    for (double v : x)
        if (!std::isfinite(v))
            return false;
    return true;
}

TEST(Fm, DiscriminatorScaleOnARotatingPhasor) {
    auto demod = std::make_unique<Demodulator>();
    for (double omega : {0.0, 0.05, -0.3}) {
        SCOPED_TRACE(omega);
        demod->reset();
        Outputs o;
        const auto y = phasor(1234.0, omega);
        demod->Demodulate(kModeFm, y.data(), o.out.data(), o.aux.data());
        for (int n = 1; n < kBlockSize; ++n) {
            ASSERT_NEAR(o.out[n], -16384.0 * std::sin(omega), 1e-7) << n;
            ASSERT_NEAR(o.aux[n], 1234.0, 1e-9) << n;
        }
    }
}

TEST(Fm, ZeroSamplesGiveZeroAndKeepTheChainFinite) {
    auto demod = std::make_unique<Demodulator>();
    GainControl gc;
    Outputs o;
    std::vector<ComplexD> zero(kBlockSize, ComplexD{0.0, 0.0});
    demod->Demodulate(kModeFm, zero.data(), o.out.data(), o.aux.data());
    for (int n = 0; n < kBlockSize; ++n) {
        ASSERT_EQ(o.out[n], 0.0);
        ASSERT_EQ(o.aux[n], 0.0);
    }
    gc.AgcMono(o.aux.data(), 0, kModeFm);
    gc.ConditionOutput(o.out.data(), o.aux.data(), kModeFm);
    for (int block = 0; block < 3; ++block) {
        const auto y = phasor(500.0, 0.1, block * kBlockSize);
        demod->Demodulate(kModeFm, y.data(), o.out.data(), o.aux.data());
        gc.AgcMono(o.aux.data(), 0, kModeFm);
        gc.ConditionOutput(o.out.data(), o.aux.data(), kModeFm);
        ASSERT_TRUE(allFinite(o.out) && allFinite(o.aux)) << block;
    }
    EXPECT_TRUE(std::isfinite(gc.outDc) && std::isfinite(gc.auxDc));
}

TEST(Demodulate, EnvelopeRealPartAndUnknownModes) {
    auto demod = std::make_unique<Demodulator>();
    std::vector<ComplexD> y(kBlockSize);
    for (int n = 0; n < kBlockSize; ++n)
        y[n] = {3.0 * (n % 5) - 4.0, 4.0 * (n % 3)};
    for (int mode = -1; mode <= kModeCount; ++mode) {
        if (mode == kModeFm || mode == kModeCquam || (mode >= kModeUsbSync && mode <= kModeAmSync))
            continue;
        SCOPED_TRACE(mode);
        Outputs o;
        demod->Demodulate(mode, y.data(), o.out.data(), o.aux.data());
        for (int n = 0; n < kBlockSize; ++n) {
            double expected = 0.0;
            if (mode == kModeAm)
                expected = std::hypot(y[n].re, y[n].im);
            else if (mode >= kModeUsb && mode <= kModeDrm)
                expected = y[n].re;
            ASSERT_NEAR(o.out[n], expected, 1e-12) << n;
            ASSERT_EQ(o.aux[n], 0.0) << n;
        }
    }
}

TEST(SyncDetector, LocksToAnOffsetCarrier) {
    auto demod = std::make_unique<Demodulator>();
    const double omega = 2.0 * kPi * 25.0 / 48000.0; // 25 Hz off, well inside the loop range
    Outputs o;
    for (int block = 0; block < 6; ++block) {
        const auto y = phasor(1000.0, omega, block * kBlockSize, 2.0);
        demod->Demodulate(kModeAmSync, y.data(), o.out.data(), o.aux.data());
    }
    // Locked: the loop turns by the carrier's step every sample, 0.02 Q/|y| = omega, so
    // Q stays at the small steady error that takes and the output is the rest of |y|.
    const double q = 1000.0 * omega / 0.02;
    const double i = std::sqrt(1000.0 * 1000.0 - q * q);
    for (int n = 0; n < kBlockSize; ++n)
        ASSERT_NEAR(o.out[n], i, 0.5) << n;
    EXPECT_NEAR(demod->lastQ, q, 0.5);
    EXPECT_TRUE(std::isfinite(demod->frequencyAccumulator));
}

TEST(SyncDetector, ZeroSamplesLeaveThePhaseAlone) {
    auto demod = std::make_unique<Demodulator>();
    Outputs o;
    const auto y = phasor(1000.0, 0.001, 0, 0.7);
    demod->Demodulate(kModeUsbSync, y.data(), o.out.data(), o.aux.data());
    const double phase = demod->phase;
    const double accumulator = demod->frequencyAccumulator;
    std::vector<ComplexD> zero(kBlockSize, ComplexD{0.0, 0.0});
    demod->Demodulate(kModeUsbSync, zero.data(), o.out.data(), o.aux.data());
    EXPECT_EQ(demod->phase, phase);
    EXPECT_EQ(demod->frequencyAccumulator, accumulator);
    for (int block = 0; block < 3; ++block) {
        const auto again = phasor(1000.0, 0.001, (block + 2) * kBlockSize, 0.7);
        demod->Demodulate(kModeLsbSync, again.data(), o.out.data(), o.aux.data());
        ASSERT_TRUE(allFinite(o.out));
    }
    EXPECT_TRUE(std::isfinite(demod->phase) && std::isfinite(demod->frequencyAccumulator));
}

TEST(Cquam, InPhaseOnlySignalGivesEqualChannels) {
    auto demod = std::make_unique<Demodulator>();
    std::vector<ComplexD> y(kBlockSize, ComplexD{800.0, 0.0});
    Outputs o;
    demod->Demodulate(kModeCquam, y.data(), o.out.data(), o.aux.data());
    // The first block has no previous maximum: no vector points.
    for (const auto& p : demod->vectorPoints)
        ASSERT_TRUE(p.re == 0.0 && p.im == 0.0);
    demod->Demodulate(kModeCquam, y.data(), o.out.data(), o.aux.data());
    EXPECT_NEAR(demod->stereoCorrection, 0.5, 1e-12);
    EXPECT_NEAR(o.aux.back(), 400.0, 1e-9);          // left
    EXPECT_NEAR(o.out.back(), 400.0, 1e-9);          // right
    EXPECT_NEAR(demod->control[kBlockSize - 1], -400.0, 1e-9);
    EXPECT_NEAR(demod->vectorPoints[100].re, 1.0, 1e-12);
    EXPECT_NEAR(demod->vectorPoints[100].im, 0.0, 1e-12);
}

// Amplitude of the tone at hz in x (a block at 48000 Hz), by correlation.
double toneAmplitude(const std::vector<double>& x, double hz) {
    double c = 0.0, s = 0.0;
    for (int n = 0; n < kBlockSize; ++n) {
        const double phi = 2.0 * kPi * hz * n / 48000.0;
        c += x[n] * std::cos(phi);
        s += x[n] * std::sin(phi);
    }
    return 2.0 * std::hypot(c, s) / kBlockSize;
}

// A C-QUAM transmitter at baseband: the envelope carries 1 + L + R, the phase is that of
// the quadrature signal (1 + L + R) + j (L - R).
TEST(Cquam, DecodesDifferentTonesOnLeftAndRight) {
    constexpr double fs = 48000.0, leftHz = 468.75, rightHz = 1500.0; // whole periods per block
    constexpr double carrier = 1000.0, depth = 0.3;
    auto demod = std::make_unique<Demodulator>();
    Outputs o;
    for (int block = 0; block < 12; ++block) {
        std::vector<ComplexD> y(kBlockSize);
        for (int n = 0; n < kBlockSize; ++n) {
            const double t = (block * kBlockSize + n) / fs;
            const double l = depth * std::sin(2.0 * kPi * leftHz * t);
            const double r = depth * std::sin(2.0 * kPi * rightHz * t);
            const double phase = std::atan2(l - r, 1.0 + l + r) + 0.4; // 0.4 rad carrier phase
            y[n] = {carrier * (1.0 + l + r) * std::cos(phase),
                    carrier * (1.0 + l + r) * std::sin(phase)};
        }
        demod->Demodulate(kModeCquam, y.data(), o.out.data(), o.aux.data());
    }
    // Left = g (I + Q) = (1 + 2L)/2 times the carrier: the left tone at carrier x depth.
    const double wanted = carrier * depth;
    EXPECT_NEAR(toneAmplitude(o.aux, leftHz), wanted, 0.05 * wanted);
    EXPECT_NEAR(toneAmplitude(o.out, rightHz), wanted, 0.05 * wanted);
    // The correction factor is smoothed over about 20 samples, so it cannot follow the
    // faster tone exactly: about 27 dB of separation remains.
    EXPECT_LT(toneAmplitude(o.aux, rightHz), 0.07 * wanted);
    EXPECT_LT(toneAmplitude(o.out, leftHz), 0.07 * wanted);
    EXPECT_GT(demod->stereoCorrection, 0.5); // locked with I > 0: g follows |y| / (2 I)
    EXPECT_TRUE(allFinite(o.out) && allFinite(o.aux));
}

// A carrier with 30 % AM and noise, whose phase the loops follow through every quadrant
// and across the wrap at +-pi many times: 40 Hz off, and 150 Hz off, where the loops turn
// by nearly their largest step on every sample (the C-QUAM loop starts at that step). The
// C-QUAM loop's step integrates its rounding, and next to its limit small differences
// come and go as the limit bites or not: there it is held to 1e-9 of the outputs' peak
// (the plain one is the same over again with another rounding of the decay: that alone
// leaves about 1e-11).
TEST(Demodulate, CarrierLoopsFollowThePlainComputationOverManyBlocks) {
    struct Case {
        int mode;
        double offsetHz, phaseTolerance, outputTolerance; // radians; of the outputs' peak
    };
    for (const Case& k : {Case{kModeAmSync, 40.0, 1e-12, 1e-13}, Case{kModeCquam, 40.0, 1e-12, 1e-12},
                          Case{kModeAmSync, 150.0, 1e-12, 1e-12}, Case{kModeCquam, 150.0, 1e-9, 1e-9}}) {
        SCOPED_TRACE(testing::Message() << k.mode << " " << k.offsetHz << " Hz");
        std::mt19937 rng(11);
        std::normal_distribution<double> noise(0.0, 30.0);
        auto demod = std::make_unique<Demodulator>();
        twin::CarrierLoops reference;
        const double omega = 2.0 * kPi * k.offsetHz / 48000.0;
        if (k.offsetHz > 100.0)
            demod->cquamStep = reference.step = omega;
        Outputs o, expected;
        double worst = 0.0, peak = 0.0, worstState = 0.0, worstPhase = 0.0;
        const auto near = [](double a, double b) { return std::fabs(a - b) / (1e-3 + std::fabs(b)); };
        for (int block = 0; block < 40; ++block) {
            std::vector<ComplexD> y(kBlockSize);
            for (int n = 0; n < kBlockSize; ++n) {
                const double t = static_cast<double>(block * kBlockSize + n);
                const double a = 1000.0 * (1.0 + 0.3 * std::sin(2.0 * kPi * 700.0 * t / 48000.0));
                const double phi = omega * t + 0.5;
                y[n] = {a * std::cos(phi) + noise(rng), a * std::sin(phi) + noise(rng)};
            }
            demod->Demodulate(k.mode, y.data(), o.out.data(), o.aux.data());
            if (k.mode == kModeCquam)
                reference.cquam(y, expected.out, expected.aux);
            else
                reference.sync(y, expected.out);
            for (int n = 0; n < kBlockSize; ++n) {
                worst = std::max(worst, std::fabs(o.out[n] - expected.out[n]));
                peak = std::max(peak, std::fabs(expected.out[n]));
                if (k.mode != kModeCquam)
                    continue;
                worst = std::max({worst, std::fabs(o.aux[n] - expected.aux[n]),
                                  std::fabs(demod->control[n] - reference.control[n])});
                peak = std::max({peak, std::fabs(expected.aux[n]), std::fabs(reference.control[n])});
                worstState = std::max({worstState,
                                       std::fabs(demod->vectorPoints[n].re - reference.points[n].re),
                                       std::fabs(demod->vectorPoints[n].im - reference.points[n].im)});
            }
            if (k.mode == kModeCquam)
                worstState = std::max({worstState, near(demod->stereoCorrection, reference.g),
                                       near(demod->cquamStep, reference.step),
                                       near(demod->blockMax, reference.blockMax)});
            else
                worstState = std::max({worstState, near(demod->frequencyAccumulator, reference.accumulator),
                                       near(demod->lastI, reference.lastI),
                                       near(demod->lastQ, reference.lastQ)});
            worstPhase = std::max(worstPhase, std::fabs(demod->phase - reference.phase));
        }
        EXPECT_LT(worstPhase, k.phaseTolerance);
        EXPECT_LT(worst, k.outputTolerance * peak);
        EXPECT_LT(worstState, k.outputTolerance * 1e3); // relative, or absolute below 1e-3
    }
}

TEST(Demodulate, CarrierPhaseIsSharedByCquamAndTheSyncModes) {
    auto demod = std::make_unique<Demodulator>();
    Outputs o;
    const auto y = phasor(1000.0, 0.002, 0, 1.0);
    demod->Demodulate(kModeAmSync, y.data(), o.out.data(), o.aux.data());
    const double phase = demod->phase;
    ASSERT_NE(phase, 0.0);
    demod->Demodulate(kModeUsb, y.data(), o.out.data(), o.aux.data());
    EXPECT_EQ(demod->phase, phase); // other modes leave it alone
    demod->Demodulate(kModeCquam, y.data(), o.out.data(), o.aux.data());
    EXPECT_NE(demod->phase, phase); // C-QUAM continues from it
}

} // namespace
} // namespace kv
