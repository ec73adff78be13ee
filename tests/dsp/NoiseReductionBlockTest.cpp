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

struct Result {
    double noiseGainDb;    // output / input power over the noise bins
    double carrierGainDb;  // the carrier bin's output / input power
    bool outsideUntouched;
};

Result run(double strength) {
    std::vector<ComplexD> mask(kFftSize, ComplexD{0.001, 0.0});  // -60 dB outside
    for (int k = kFirst; k <= kLast; ++k) mask[k] = {1.0, 0.0};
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

} // namespace
} // namespace kv
