#include "dsp/ImageCorrection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include "dsp/Fft.h"
#include "dsp/reference/Twins.h"

namespace kv {
namespace {

constexpr int kSignalBin = 601;

double power(const ComplexD& v) { return v.re * v.re + v.im * v.im; }

TEST(ImageCorrection, BalancedSpectrumStaysUnchanged) {
    auto ic = std::make_unique<ImageCorrection>();
    std::vector<ComplexD> x(kFftSize, ComplexD{0.0, 0.0});
    x[500] = {300.0, -40.0}; // one signal, nothing at its mirror
    for (int b = 0; b < ImageCorrection::kSlots; ++b)
        ic->UpdateImageCorrection(x.data());
    for (int n = 0; n < ImageCorrection::kBins; ++n) {
        ASSERT_EQ(ic->c1[n].re, 1.0) << n;
        ASSERT_EQ(ic->c1[n].im, 0.0) << n;
        ASSERT_EQ(ic->c2[n].re, 0.0) << n;
        ASSERT_EQ(ic->c2[n].im, 0.0) << n;
    }
    auto y = x;
    ic->ApplyImageCorrection(y.data(), 1);
    for (int k = 0; k < kFftSize; ++k) {
        ASSERT_EQ(y[k].re, x[k].re) << k;
        ASSERT_EQ(y[k].im, x[k].im) << k;
    }
}

// I = cos(wn), Q = (1 + eps) sin(wn + phi) plus a little balanced noise, as the receive
// chain sees it: 2048 samples zero-padded to 4096 points.
class ImbalancedInput {
public:
    ImbalancedInput(double gainError, double phaseError) : eps_(gainError), phi_(phaseError) {}

    std::vector<ComplexD> nextSpectrum() {
        std::vector<ComplexD> x(kFftSize, ComplexD{0.0, 0.0});
        const double omega = 2.0 * std::numbers::pi * kSignalBin / kFftSize;
        for (int n = 0; n < kBlockSize; ++n, ++t_) {
            const double wt = omega * static_cast<double>(t_);
            x[n] = {1000.0 * std::cos(wt) + noise_(rng_),
                    1000.0 * (1.0 + eps_) * std::sin(wt + phi_) + noise_(rng_)};
        }
        fft(kFftPower, 0, x.data());
        return x;
    }

private:
    double eps_, phi_;
    long t_ = 0;
    std::mt19937 rng_{3};
    std::normal_distribution<double> noise_{0.0, 1.0};
};

TEST(ImageCorrection, RemovesMostOfAKnownImage) {
    auto ic = std::make_unique<ImageCorrection>();
    ImbalancedInput input(0.1, 5.0 * std::numbers::pi / 180.0);
    const int signal = kSignalBin, mirror = kFftSize - signal;
    std::vector<ComplexD> x;
    double before = 0.0, after = 0.0;
    for (int b = 0; b < 200; ++b) {
        x = input.nextSpectrum();
        before = power(x[mirror]) / power(x[signal]);
        ic->UpdateImageCorrection(x.data());
        ic->ApplyImageCorrection(x.data(), 2);
        after = power(x[mirror]) / power(x[signal]);
    }
    EXPECT_GT(10.0 * std::log10(before), -30.0); // about -26 dB uncorrected
    EXPECT_LT(10.0 * std::log10(after), -45.0);
    for (int n = 0; n < ImageCorrection::kBins; ++n)
        ASSERT_TRUE(std::isfinite(ic->c1[n].re) && std::isfinite(ic->c2[n].im)) << n;
}

double directMean(const double (*history)[ImageCorrection::kBins], int bin) {
    double s = 0.0;
    for (int k = 0; k < ImageCorrection::kSlots; ++k)
        s += history[k][bin];
    return s / ImageCorrection::kSlots;
}

// The coefficients come from sums kept up to date slot by slot; over several cycles of the
// slot index they must match the plain means of the histories themselves in every bin.
TEST(ImageCorrection, CoefficientsFollowTheHistoryMeansOverManyCycles) {
    auto ic = std::make_unique<ImageCorrection>();
    ImbalancedInput input(0.08, 0.06);
    std::vector<ComplexD> c1(ImageCorrection::kBins), c2(ImageCorrection::kBins);
    double worst = 0.0;
    for (int b = 0; b < 4 * ImageCorrection::kSlots + 7; ++b) {
        const auto x = input.nextSpectrum();
        ic->UpdateImageCorrection(x.data());
        twin::imageCoefficients(&ic->historyA[0][0], &ic->historyB[0][0], c1.data(), c2.data());
        for (int n = 0; n < ImageCorrection::kBins; ++n)
            worst = std::max({worst, std::fabs(ic->c1[n].re - c1[n].re), std::fabs(ic->c2[n].re - c2[n].re),
                              std::fabs(ic->c1[n].im - c1[n].im), std::fabs(ic->c2[n].im - c2[n].im)});
        ASSERT_NEAR(ic->lastAverageA, directMean(ic->historyA, ImageCorrection::kBins - 1), 1e-14);
        ASSERT_NEAR(ic->lastAverageB, directMean(ic->historyB, ImageCorrection::kBins - 1), 1e-14);
    }
    EXPECT_LT(worst, 1e-14);
    ic->reset();
    const auto x = input.nextSpectrum();
    ic->UpdateImageCorrection(x.data()); // one slot after the reset: 1/80 of the estimate
    EXPECT_NEAR(ic->lastAverageA, ic->historyA[ic->slot][ImageCorrection::kBins - 1] / 80.0, 1e-15);
}

// The update's vector loops (four bins at a time, the edges of the windows, asin's two
// forms) and the running sums of the slots against the plain twin in every bin, with phase
// errors small and large (the large ones take asin's other form next to the signal), over
// more than one cycle of the slots; then the corrections they make.
TEST(ImageCorrection, MatchesThePlainTwinInEveryBin) {
    const double degree = std::numbers::pi / 180.0;
    constexpr int kBins = ImageCorrection::kBins;
    for (const double phase : {5.0 * degree, 40.0 * degree, -50.0 * degree}) {
        auto ic = std::make_unique<ImageCorrection>();
        auto plain = std::make_unique<twin::ImageCorrection>();
        ImbalancedInput input(0.1, phase);
        double largest = 0.0;
        for (int block = 0; block < ImageCorrection::kSlots + 3; ++block) {
            auto x = input.nextSpectrum();
            ic->UpdateImageCorrection(x.data());
            plain->update(x.data());
            for (int n = 0; n < kBins; ++n) {
                ASSERT_NEAR(ic->historyA[ic->slot][n], plain->historyA[plain->slot * kBins + n], 1e-9) << phase << " " << n;
                ASSERT_NEAR(ic->historyB[ic->slot][n], plain->historyB[plain->slot * kBins + n], 1e-9) << phase << " " << n;
                ASSERT_NEAR(ic->c1[n].re, plain->c1[n].re, 1e-9) << phase << " " << n;
                ASSERT_NEAR(ic->c2[n].im, plain->c2[n].im, 1e-9) << phase << " " << n;
                largest = std::max(largest, std::fabs(plain->historyB[plain->slot * kBins + n]));
            }
            auto y = x;
            ic->ApplyImageCorrection(x.data(), 2);
            plain->apply(y.data(), 2);
            for (int k = 0; k < kFftSize; ++k)
                ASSERT_NEAR(x[k].re, y[k].re, 1e-9 * std::hypot(y[kSignalBin].re, y[kSignalBin].im)) << phase << " " << k;
        }
        EXPECT_GT(largest, 0.5) << phase; // the large form of asin was taken
    }
}

TEST(ImageCorrection, NoSignalAndDegenerateSpectraNeverPoisonTheHistories) {
    auto ic = std::make_unique<ImageCorrection>();
    std::vector<ComplexD> silent(kFftSize, ComplexD{0.0, 0.0});
    // X[m] = -conj(X[n]) everywhere: E = 0 while P is not.
    std::vector<ComplexD> cancelling(kFftSize);
    for (int n = 0; n < kFftSize; ++n) {
        const ComplexD v{std::cos(0.1 * n), std::sin(0.37 * n)};
        cancelling[n] = v;
    }
    for (int n = 1; n < ImageCorrection::kBins; ++n)
        cancelling[kFftSize - n] = {-cancelling[n].re, cancelling[n].im};
    cancelling[0] = {0.0, 1.0};
    cancelling[kFftSize / 2] = {0.0, 1.0};

    for (const auto* x : {&silent, &cancelling, &silent, &cancelling}) {
        ic->UpdateImageCorrection(x->data());
        EXPECT_EQ(ic->historyA[ic->slot][700], 1.0); // no estimate: counted as balanced
        EXPECT_EQ(ic->historyB[ic->slot][700], 0.0);
    }
    ImbalancedInput input(0.05, 0.02);
    for (int b = 0; b < 5; ++b) {
        auto x = input.nextSpectrum();
        ic->UpdateImageCorrection(x.data());
        ic->ApplyImageCorrection(x.data(), 2);
        for (const auto& v : x)
            ASSERT_TRUE(std::isfinite(v.re) && std::isfinite(v.im));
    }
    for (int n = 0; n < ImageCorrection::kBins; ++n)
        for (int s = 0; s < ImageCorrection::kSlots; ++s)
            ASSERT_TRUE(std::isfinite(ic->historyA[s][n]) && std::isfinite(ic->historyB[s][n]));
}

TEST(ImageCorrection, LeavesBinZeroAndTheMiddleBinAlone) {
    auto ic = std::make_unique<ImageCorrection>();
    ImbalancedInput input(0.1, 0.1);
    auto x = input.nextSpectrum();
    for (int b = 0; b < 10; ++b)
        ic->UpdateImageCorrection(x.data());
    auto y = x;
    ic->ApplyImageCorrection(y.data(), 2);
    EXPECT_EQ(y[0].re, x[0].re);
    EXPECT_EQ(y[kFftSize / 2].im, x[kFftSize / 2].im);
    EXPECT_EQ(y[1].re, x[1].re); // first bin 2: bin 1 and its mirror untouched
    EXPECT_EQ(y[kFftSize - 1].im, x[kFftSize - 1].im);
    EXPECT_NE(y[2].re, x[2].re);
}

} // namespace
} // namespace kv
