/*
 * Checks the transforms three ways: against FFTW as an independent reference, against signals
 * whose spectrum is known in closed form, and against each other (forward then inverse, inverse
 * plus separate additions). The comparisons with FFTW take a seeded random block, run both sides
 * on copies of it and judge the largest error as a share of the reference's largest magnitude, so
 * one limit suits small and large N. Sizes are given as a power of four, from 1 (N = 4) to 6 (N =
 * 4096). The last test covers powers outside what a routine takes.
 */
#include "dsp/Fft.h"

#include <fftw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <stdexcept>
#include <vector>

#include "dsp/BlockSize.h"

namespace kv {
namespace {

// The same seed gives the same block, so a failure can be repeated. The braces fix the order of
// the draws: re first, then im.
std::vector<ComplexD> randomBlock(int n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<ComplexD> x(n);
    for (auto& v : x)
        v = {u(rng), u(rng)};
    return x;
}

double maxMagnitude(const std::vector<ComplexD>& x) {
    double m = 0.0;
    for (const auto& v : x)
        m = std::max(m, std::hypot(v.re, v.im));
    return m;
}

// Largest distance between two values in the complex plane. The length comes from a, so b must
// hold at least as many values.
double maxDifference(const std::vector<ComplexD>& a, const std::vector<ComplexD>& b) {
    double m = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        m = std::max(m, std::hypot(a[i].re - b[i].re, a[i].im - b[i].im));
    return m;
}

// FFTW in double precision, in its own buffers; inverse scaled by 1/N like ours.
std::vector<ComplexD> fftwTransform(const std::vector<ComplexD>& x, bool inverse) {
    const int n = static_cast<int>(x.size());
    fftw_complex* buf = fftw_alloc_complex(n);
    // One buffer serves as input and output, so the transform is in place. The buffer is filled
    // after planning because FFTW may overwrite it while planning with other flags than
    // FFTW_ESTIMATE.
    fftw_plan plan = fftw_plan_dft_1d(n, buf, buf, inverse ? FFTW_BACKWARD : FFTW_FORWARD,
                                      FFTW_ESTIMATE);
    for (int i = 0; i < n; ++i) {
        buf[i][0] = x[i].re;
        buf[i][1] = x[i].im;
    }
    fftw_execute(plan);
    std::vector<ComplexD> y(n);
    // FFTW does not normalise: forward then backward multiplies by N. For N = 4 the inverse is
    // therefore scaled by 0.25.
    const double scale = inverse ? 1.0 / n : 1.0;
    for (int i = 0; i < n; ++i)
        y[i] = {buf[i][0] * scale, buf[i][1] * scale};
    fftw_destroy_plan(plan);
    fftw_free(buf);
    return y;
}

TEST(Fft, MatchesFftwForEverySizeAndDirection) {
    for (int power = 1; power <= 6; ++power) {
        const int n = 1 << (2 * power);
        for (int inverse : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "N = " << n << ", inverse = " << inverse);
            const auto x = randomBlock(n, 17u + power);
            // fft overwrites its argument, so it gets a copy and x stays intact for FFTW.
            auto ours = x;
            fft(power, inverse, ours.data());
            const auto reference = fftwTransform(x, inverse != 0);
            EXPECT_LT(maxDifference(ours, reference), 1e-9 * maxMagnitude(reference));
        }
    }
}

TEST(Fft, ForwardThenInverseReturnsTheInput) {
    const auto x = randomBlock(kFftSize, 99u);
    auto y = x;
    fft(kFftPower, 0, y.data());
    fft(kFftPower, 1, y.data());
    // Holds only if the two directions together scale by exactly 1: without the 1/N in the
    // inverse, y would be kFftSize times x.
    EXPECT_LT(maxDifference(x, y), 1e-12 * maxMagnitude(x));
}

TEST(Fft, UnitImpulseAndAllOnesAreAPair) {
    std::vector<ComplexD> x(kFftSize, ComplexD{0.0, 0.0});
    x[0] = {1.0, 0.0};
    fft(kFftPower, 0, x.data());
    for (int k = 0; k < kFftSize; ++k) {
        ASSERT_DOUBLE_EQ(x[k].re, 1.0) << k;
        ASSERT_DOUBLE_EQ(x[k].im, 0.0) << k;
    }
    // The inverse sums N ones and divides by N at index 0; at the other indices the rotating terms
    // cancel.
    fft(kFftPower, 1, x.data());
    EXPECT_NEAR(x[0].re, 1.0, 1e-15);
    for (int k = 1; k < kFftSize; ++k)
        ASSERT_NEAR(std::hypot(x[k].re, x[k].im), 0.0, 1e-15) << k;
}

TEST(Fft, ComplexExponentialLandsInItsBin) {
    // e^(+j 2pi 5n/N) is bin 5 with height N; e^(-j 2pi 5n/N) is bin N - 5.
    for (int sign : {+1, -1}) {
        std::vector<ComplexD> x(kFftSize);
        for (int n = 0; n < kFftSize; ++n) {
            const double phi = sign * 2.0 * std::numbers::pi * 5 * n / kFftSize;
            x[n] = {std::cos(phi), std::sin(phi)};
        }
        fft(kFftPower, 0, x.data());
        const int bin = sign > 0 ? 5 : kFftSize - 5;
        for (int k = 0; k < kFftSize; ++k) {
            const double expected = k == bin ? kFftSize : 0.0;
            ASSERT_NEAR(x[k].re, expected, 1e-9) << k;
            ASSERT_NEAR(x[k].im, 0.0, 1e-9) << k;
        }
    }
}

// The shortcuts against the full transform: a zero-padded block whose upper half holds
// garbage that must not be read, and a real block, for every size they take.
TEST(Fft, ZeroPaddedAndRealTransformsMatchTheFullOne) {
    for (int power = 1; power <= 6; ++power) {
        const int n = 1 << (2 * power);
        SCOPED_TRACE(testing::Message() << "N = " << n);
        auto padded = randomBlock(n, 41u + power);
        std::fill(padded.begin() + n / 2, padded.end(), ComplexD{0.0, 0.0});
        const auto reference = fftwTransform(padded, false);
        auto ours = padded;
        // Next to values below 1, a single 1e300 entering a bin would swamp the 1e-9 limit.
        std::fill(ours.begin() + n / 2, ours.end(), ComplexD{1e300, -1e300});
        fftZeroPadded(power, ours.data());
        EXPECT_LT(maxDifference(ours, reference), 1e-9 * maxMagnitude(reference));

        // realFft starts at power 2; the zero-padded check above has already covered power 1.
        if (power == 1) continue;
        auto real = randomBlock(n, 73u + power);
        std::vector<double> x(n);
        for (int i = 0; i < n; ++i) {
            x[i] = real[i].re;
            real[i].im = 0.0;
        }
        const auto realReference = fftwTransform(real, false);
        // The fill exposes a bin left unwritten. All N bins are compared, including the mirrored
        // upper half.
        std::vector<ComplexD> spectrum(n, ComplexD{1e300, 1e300});
        realFft(power, x.data(), spectrum.data());
        EXPECT_LT(maxDifference(spectrum, realReference), 1e-12 * maxMagnitude(realReference));
        // Bins 0 and N/2 of a real block are sums of the samples with factors of +1 and -1, so the
        // imaginary part must be exactly zero, not just small.
        EXPECT_EQ(spectrum[0].im, 0.0);
        EXPECT_EQ(spectrum[n / 2].im, 0.0);
    }
}

// Against the plain inverse followed by the additions, over two blocks so that the tail
// one call leaves is the one the next call adds.
TEST(Fft, InverseOverlapAddMatchesTheInverseAndTheSums) {
    for (int power = 2; power <= 6; ++power) {
        const int n = 1 << (2 * power), half = n / 2;
        SCOPED_TRACE(testing::Message() << "N = " << n);
        // Both tails start from the same random values rather than zeros, so the first block
        // already shows whether the old tail is added.
        std::vector<ComplexD> tail = randomBlock(half, 5u + power), plainTail = tail;
        for (unsigned block = 0; block < 2; ++block) {
            const auto spectrum = randomBlock(n, 11u * power + block);
            auto x = spectrum;
            fft(power, 1, x.data());
            std::vector<ComplexD> expected(half);
            // For N = 16, outputs 0 to 7 are x[0..7] plus the old tail, and x[8..15] becomes the
            // new one. Each tail value is read before it is replaced.
            for (int i = 0; i < half; ++i) {
                expected[i] = {x[i].re + plainTail[i].re, x[i].im + plainTail[i].im};
                plainTail[i] = x[half + i];
            }
            std::vector<ComplexD> y(half);
            inverseFftOverlapAdd(power, spectrum.data(), tail.data(), y.data());
            // 1e-15 is under five times the spacing of doubles at 1 (2.2e-16), so the combined
            // routine has to round almost exactly as fft and the additions do.
            EXPECT_LT(maxDifference(y, expected), 1e-15 * maxMagnitude(expected));
            EXPECT_LT(maxDifference(tail, plainTail), 1e-15 * maxMagnitude(plainTail));
        }
    }
}

TEST(Fft, RealTransformOfACosineIsTwoRealBins) {
    std::vector<double> x(kFftSize);
    for (int n = 0; n < kFftSize; ++n)
        x[n] = std::cos(2.0 * std::numbers::pi * 7 * n / kFftSize);
    std::vector<ComplexD> spectrum(kFftSize);
    realFft(kFftPower, x.data(), spectrum.data());
    for (int k = 0; k < kFftSize; ++k) {
        // A cosine is half the sum of two opposite exponentials, so the height N splits into N/2
        // at bin 7 and N/2 at bin N - 7.
        const double expected = k == 7 || k == kFftSize - 7 ? kFftSize / 2.0 : 0.0;
        ASSERT_NEAR(spectrum[k].re, expected, 1e-9) << k;
        ASSERT_NEAR(spectrum[k].im, 0.0, 1e-9) << k;
    }
}

TEST(Fft, RejectsASizeItCannotDo) {
    // Four values are enough only because the power must be rejected before the data is touched:
    // power 7 would mean 16384 values.
    ComplexD x[4] = {};
    EXPECT_THROW(fft(0, 0, x), std::invalid_argument);
    EXPECT_THROW(fft(7, 0, x), std::invalid_argument);
    EXPECT_THROW(fftZeroPadded(0, x), std::invalid_argument);
    double r[4] = {};
    // Power 1 is valid for fft but too small for realFft and inverseFftOverlapAdd.
    EXPECT_THROW(realFft(1, r, x), std::invalid_argument);
    EXPECT_THROW(realFft(7, r, x), std::invalid_argument);
    EXPECT_THROW(inverseFftOverlapAdd(1, x, x, x), std::invalid_argument);
}

} // namespace
} // namespace kv
