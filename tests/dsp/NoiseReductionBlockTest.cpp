// The noise reduction block alone, on made-up spectra: white noise in a flat pass band
// comes down to the strength's floor, a steady carrier in it keeps its level, and bins
// outside the pass band are not touched.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "dsp/NoiseReduction.h"

namespace kv {
namespace {

constexpr int kFirst = 100, kLast = 400;  // the pass band of the mask, bins
constexpr int kCarrier = 250;

// A flat pass band kFirst..kLast, `outside` elsewhere.
std::vector<ComplexD> flatMask(double outside) {
    std::vector<ComplexD> mask(kFftSize, ComplexD{outside, 0.0});
    for (int k = kFirst; k <= kLast; ++k) mask[k] = {1.0, 0.0};
    return mask;
}

struct Result {
    double noiseGainDb;    // output / input power over the noise bins
    double carrierGainDb;  // the carrier bin's output / input power
    bool outsideUntouched;
};

Result run(double strength) {
    const std::vector<ComplexD> mask = flatMask(0.001);  // -60 dB outside
    NoiseReduction nr;
    nr.setStrength(strength);
    std::mt19937 random(1);
    std::normal_distribution<double> gauss(0.0, 1.0);
    double in = 0.0, out = 0.0, carrierIn = 0.0, carrierOut = 0.0;
    bool untouched = true;
    for (int buffer = 0; buffer < 200; ++buffer) {
        std::vector<ComplexD> spectrum(kFftSize);
        for (auto& bin : spectrum) bin = {gauss(random), gauss(random)};
        spectrum[kCarrier] = {10.0 * std::cos(0.3 * buffer), 10.0 * std::sin(0.3 * buffer)};  // +20 dB
        const std::vector<ComplexD> before = spectrum;
        nr.process(spectrum.data(), mask.data(), 48000);
        for (int k = 0; k < kFftSize; ++k)
            if ((k < kFirst || k > kLast) && (spectrum[k].re != before[k].re || spectrum[k].im != before[k].im))
                untouched = false;
        if (buffer < 100) continue;  // the estimate settles first
        for (int k = kFirst; k <= kLast; ++k) {
            const double pin = before[k].re * before[k].re + before[k].im * before[k].im;
            const double pout = spectrum[k].re * spectrum[k].re + spectrum[k].im * spectrum[k].im;
            if (k == kCarrier) {
                carrierIn += pin;
                carrierOut += pout;
            } else if (std::abs(k - kCarrier) > 8) {
                in += pin;
                out += pout;
            }
        }
    }
    return {10.0 * std::log10(out / in), 10.0 * std::log10(carrierOut / carrierIn), untouched};
}

TEST(NoiseReductionBlockTest, NoiseGoesDownToTheFloorOfTheStrengthAndACarrierStays) {
    struct Case {
        double strength;
        double floorDb;     // -6 dB at strength 0 to -26 dB at 1: never below
        double atMostDb;    // the noise comes down at least this far
    };
    // Chance peaks of the noise lift a few gains above the floor, and the smoothing over
    // neighbouring bins spreads them a little: the deeper the floor, the more it shows.
    for (const Case c : {Case{0.0, -6.0, -5.0}, Case{0.5, -16.0, -14.0}, Case{1.0, -26.0, -19.0}}) {
        const Result r = run(c.strength);
        EXPECT_GE(r.noiseGainDb, c.floorDb - 0.5) << c.strength;
        EXPECT_LE(r.noiseGainDb, c.atMostDb) << c.strength;
        EXPECT_NEAR(r.carrierGainDb, 0.0, 0.5) << c.strength;
        EXPECT_TRUE(r.outsideUntouched) << c.strength;
    }
}

// A strong carrier keyed down to 15 % for 7 buffers (0.3 s) of every 23, as a time-code
// transmitter keys it, spread the way the transform's unwindowed block spreads it: by
// 1 / (pi * distance) in amplitude, above the noise for some 100 bins either side, so
// over all of its group of 32. Through its dips the gains on the carrier and the 3 bins
// either side (11 dB and more above the noise even in a dip) stay up: the dips are not
// the noise floor. The noise far from it still comes down.
TEST(NoiseReductionBlockTest, AKeyedCarrierKeepsItsGainThroughItsDips) {
    const std::vector<ComplexD> mask = flatMask(0.001);
    NoiseReduction nr;
    std::mt19937 random(3);
    std::normal_distribution<double> gauss(0.0, 1.0);
    double lowest = 1.0;  // the smallest mean gain over those bins in a dip
    double farIn = 0.0, farOut = 0.0;  // noise power 130 bins and more from the carrier
    for (int buffer = 0; buffer < 300; ++buffer) {
        const bool dip = buffer % 23 >= 16;
        const double amplitude = 316.0 * (dip ? 0.15 : 1.0);  // +50 dB over the noise per bin
        std::vector<ComplexD> spectrum(kFftSize);
        for (auto& bin : spectrum) bin = {gauss(random), gauss(random)};
        for (int k = kFirst; k <= kLast; ++k) {
            const int d = std::abs(k - kCarrier);
            const double a = d == 0 ? amplitude : amplitude / (3.141592653589793 * d);
            const double phase = 0.3 * buffer + 0.5 * k;
            spectrum[k].re += a * std::cos(phase);
            spectrum[k].im += a * std::sin(phase);
        }
        const std::vector<ComplexD> before = spectrum;
        nr.process(spectrum.data(), mask.data(), 48000);
        if (buffer < 100) continue;  // the estimate settles first
        for (int k = kFirst; k <= kLast; ++k)
            if (std::abs(k - kCarrier) >= 130) {
                farIn += before[k].re * before[k].re + before[k].im * before[k].im;
                farOut += spectrum[k].re * spectrum[k].re + spectrum[k].im * spectrum[k].im;
            }
        if (!dip) continue;
        double sum = 0.0;
        for (int k = kCarrier - 3; k <= kCarrier + 3; ++k)
            sum += std::hypot(spectrum[k].re, spectrum[k].im) / std::hypot(before[k].re, before[k].im);
        lowest = std::min(lowest, sum / 7.0);
    }
    EXPECT_GT(20.0 * std::log10(lowest), -1.0);
    EXPECT_LT(10.0 * std::log10(farOut / farIn), -12.0);
}

} // namespace
} // namespace kv

namespace kv {
namespace {

// Noise that has faded into the subnormal range (a DC estimate decaying after the input
// stopped leaves such values), then a signal at full strength: the gain stays a number
// and the signal comes through (the ratios of power to noise overflowed, and the gain was
// NaN in every bin, which made the whole chain restart).
TEST(NoiseReductionBlockTest, ASignalAfterNoiseInTheSubnormalRangeComesThrough) {
    const std::vector<ComplexD> mask = flatMask(0.0);
    NoiseReduction nr;
    std::mt19937 random(3);
    std::normal_distribution<double> gauss(0.0, 1.0);
    for (const double level : {1e-160, 1e3}) {
        for (int buffer = 0; buffer < 4; ++buffer) {
            std::vector<ComplexD> spectrum(kFftSize);
            for (int k = kFirst; k <= kLast; ++k) spectrum[k] = {level * (1.0 + 0.1 * gauss(random)), 0.0};
            nr.process(spectrum.data(), mask.data(), 48000);
            for (int k = kFirst; k <= kLast; ++k) {
                ASSERT_TRUE(std::isfinite(spectrum[k].re)) << "level " << level << ", bin " << k;
                if (level > 1.0) {
                    EXPECT_GT(std::abs(spectrum[k].re), 0.5 * level) << "bin " << k;
                }
            }
        }
    }
}

} // namespace
} // namespace kv
