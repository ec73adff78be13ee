#include "dsp/ImageCorrection.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace kv {
namespace {

constexpr int kHalfWidth = 32;       // smoothing window: bins n-32 .. n+31
constexpr double kSmoothDecay = 0.3; // weight of the previous bins' sums
constexpr int kChunk = 8;            // window sums are built from sums of 8 bins

// Sums of the window lo .. hi-1 of every bin n, where lo = n - 32 and hi = n + 32 are
// moved right together at the bottom (so the first 32 bins share bins 0..63) and hi is
// capped at 2047 at the top. Built from sums of 8 neighbours: additions only, no
// differences of running sums, so a strong bin cannot swamp the quiet ones next to it.
void windowSums(const double* x, double* chunk, double* sums) {
    constexpr int n = ImageCorrection::kBins;
    // chunk[k] = x[k] + ... + x[k + 7], for k + 7 < n
    for (int k = 0; k + kChunk <= n; ++k) {
        double s = 0.0;
        for (int i = 0; i < kChunk; ++i)
            s += x[k + i];
        chunk[k] = s;
    }
    for (int bin = 0; bin < n; ++bin) {
        int lo = bin - kHalfWidth;
        int hi = bin + kHalfWidth;
        if (lo < 0) {
            hi -= lo;
            lo = 0;
        }
        hi = std::min(hi, n - 1);
        double s = 0.0;
        int k = lo;
        for (; k + kChunk <= hi; k += kChunk)
            s += chunk[k];
        for (; k < hi; ++k)
            s += x[k];
        sums[bin] = s;
    }
}

double mean(const double* values, int count) {
    double s[4] = {};
    for (int i = 0; i < count; i += 4)
        for (int k = 0; k < 4; ++k)
            s[k] += values[i + k];
    return ((s[0] + s[1]) + (s[2] + s[3])) / count;
}

// Amplitude ratio a and phase error b of one bin from its smoothed statistics. Without
// any signal nearby (S_E = 0), or where rounding leaves no real answer, the bin counts as
// balanced (a = 1, b = 0), so no non-number ever enters a history.
void estimate(double sp, double sq, double se, double& a, double& b) {
    a = 1.0;
    b = 0.0;
    if (!(se > 0.0))
        return;
    // 1 - 4 S_P/S_E = sum|X[n] - conj X[m]|^2 / sum|X[n] + conj X[m]|^2 >= 0, and
    // |2 S_Q / (S_E a)| <= 1; clamp the rounding that crosses either bound.
    const double ra = std::sqrt(std::max(0.0, 1.0 - 4.0 * sp / se));
    const double arg = ra > 0.0 ? std::clamp(-2.0 * (sq / se) / ra, -1.0, 1.0) : 0.0;
    const double rb = std::asin(arg);
    if (std::isfinite(ra) && std::isfinite(rb)) {
        a = ra;
        b = rb;
    }
}

} // namespace

static_assert(ImageCorrection::kSlots % 4 == 0, "mean() sums four slots at a time");

void ImageCorrection::reset() {
    for (int n = 0; n < kBins; ++n) {
        std::fill(std::begin(historyA[n]), std::end(historyA[n]), 0.0);
        std::fill(std::begin(historyB[n]), std::end(historyB[n]), 0.0);
    }
    slot = 0;
    std::fill(std::begin(c1), std::end(c1), ComplexD{0.0, 0.0});
    std::fill(std::begin(c2), std::end(c2), ComplexD{0.0, 0.0});
    lastAverageA = lastAverageB = 0.0;
    std::fill(std::begin(p_), std::end(p_), 0.0);
    std::fill(std::begin(q_), std::end(q_), 0.0);
    std::fill(std::begin(e_), std::end(e_), 0.0);
    std::fill(std::begin(windowP_), std::end(windowP_), 0.0);
    std::fill(std::begin(windowQ_), std::end(windowQ_), 0.0);
    std::fill(std::begin(windowE_), std::end(windowE_), 0.0);
    std::fill(std::begin(chunk_), std::end(chunk_), 0.0);
}

void ImageCorrection::UpdateImageCorrection(const ComplexD* X) {
    slot = slot + 1 < kSlots ? slot + 1 : 0;

    // P + jQ = X[n] X[m]; E = |X[n] + conj X[m]|^2.
    for (int n = 0; n < kBins; ++n) {
        const ComplexD xn = X[n];
        const ComplexD xm = X[(kFftSize - n) % kFftSize];
        p_[n] = xm.re * xn.re - xm.im * xn.im;
        q_[n] = xm.re * xn.im + xm.im * xn.re;
        e_[n] = (xm.re + xn.re) * (xm.re + xn.re) + (xn.im - xm.im) * (xn.im - xm.im);
    }
    windowSums(p_, chunk_, windowP_);
    windowSums(q_, chunk_, windowQ_);
    windowSums(e_, chunk_, windowE_);

    double sp = 0.0, sq = 0.0, se = 0.0;
    for (int n = 0; n < kBins; ++n) {
        sp = sp * kSmoothDecay + windowP_[n];
        sq = sq * kSmoothDecay + windowQ_[n];
        se = se * kSmoothDecay + windowE_[n];
        estimate(sp, sq, se, historyA[n][slot], historyB[n][slot]);

        const double a = mean(historyA[n], kSlots);
        const double b = mean(historyB[n], kSlots);
        const double ac = a * std::cos(b);
        const double s = -std::sin(b) / 2.0;
        c1[n] = {(1.0 + ac) / 2.0, s};
        c2[n] = {(1.0 - ac) / 2.0, s};
        lastAverageA = a;
        lastAverageB = b;
    }
}

void ImageCorrection::ApplyImageCorrection(ComplexD* X, int firstBin) const {
    for (int n = std::max(firstBin, 1); n < kBins; ++n) {
        const int m = kFftSize - n;
        const ComplexD xn = X[n], xm = X[m];
        const ComplexD k1 = c1[n], k2 = c2[n];
        // X[n] = C1 X[n] - C2 conj(X[m]);  X[m] = conj(C1) X[m] - C2 conj(X[n]).
        X[n] = {k1.re * xn.re - k1.im * xn.im - (k2.re * xm.re + k2.im * xm.im),
                k1.re * xn.im + k1.im * xn.re - (k2.im * xm.re - k2.re * xm.im)};
        X[m] = {k1.re * xm.re + k1.im * xm.im - (k2.re * xn.re + k2.im * xn.im),
                k1.re * xm.im - k1.im * xm.re - (k2.im * xn.re - k2.re * xn.im)};
    }
}

} // namespace kv
