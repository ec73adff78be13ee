#include "dsp/PairSpectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "dsp/BlockSize.h"
#include "dsp/Fft.h"

namespace kv {
namespace {

// The spectrum from the two zero-padded transforms against windowing the two blocks and
// transforming them together: noise, and a strong carrier beside a faint one (the window's
// leakage must stay the window's, not grow from rounding).
TEST(PairSpectrum, MatchesTheWindowedTransformOfBothBlocks) {
    std::mt19937 rng(3);
    std::normal_distribution<double> noise(0.0, 1.0);
    struct Case {
        const char* name;
        double carrier, faint; // amplitudes
    };
    for (const Case c : {Case{"noise", 0.0, 0.0}, Case{"carriers", 1e4, 1e-3}}) {
        SCOPED_TRACE(c.name);
        std::vector<ComplexD> both(kFftSize), first(kFftSize), second(kFftSize);
        for (int n = 0; n < kFftSize; ++n) {
            const double a = 2.0 * std::numbers::pi * 731.3 * n / kFftSize;
            const double b = 2.0 * std::numbers::pi * 1900.0 * n / kFftSize;
            both[n] = {noise(rng) + c.carrier * std::cos(a) + c.faint * std::cos(b),
                       noise(rng) + c.carrier * std::sin(a) + c.faint * std::sin(b)};
        }
        for (int n = 0; n < kBlockSize; ++n) {
            first[n] = both[n];
            second[n] = both[kBlockSize + n];
        }
        fftZeroPadded(kFftPower, first.data());
        fftZeroPadded(kFftPower, second.data());
        std::vector<ComplexD> ours(kFftSize);
        spectrumOfTwoBlocks(first.data(), second.data(), ours.data());

        // The chain's window: a hump over each block, the second one a sample later.
        std::vector<ComplexD> windowed(kFftSize);
        const auto hump = [](int j) { return 1.0 - std::cos(2.0 * std::numbers::pi * 2.0 * j / kFftSize); };
        for (int n = 0; n < kBlockSize; ++n) {
            windowed[n] = {both[n].re * hump(n), both[n].im * hump(n)};
            const double w = hump(kBlockSize - 1 - n);
            windowed[kBlockSize + n] = {both[kBlockSize + n].re * w, both[kBlockSize + n].im * w};
        }
        fft(kFftPower, 0, windowed.data());

        double peak = 0.0;
        for (const ComplexD& v : windowed) peak = std::max(peak, std::hypot(v.re, v.im));
        for (int k = 0; k < kFftSize; ++k)
            ASSERT_NEAR(std::hypot(ours[k].re - windowed[k].re, ours[k].im - windowed[k].im), 0.0,
                        1e-13 * peak)
                << "bin " << k;
    }
}

} // namespace
} // namespace kv
