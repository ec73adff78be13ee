#include "dsp/ImageCorrection.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "dsp/SinCos.h"
#include "dsp/VectorAsin.h"
#include "dsp/TargetClones.h"

namespace kv {
namespace {

constexpr int kHalfWidth = 32;       // smoothing window: bins n-32 .. n+31
constexpr double kSmoothDecay = 0.3; // weight of the previous bins' sums
constexpr int kChunk = 8;            // window sums are built from sums of 8 bins

// chunk[k] = x[k] + ... + x[k + 7], added left to right, for k + 7 < 2048.
KV_DSP_CLONES
void chunkSums(const double* x, double* chunk) {
    for (int k = 0; k + kChunk <= ImageCorrection::kBins; ++k) {
        double s = 0.0;
        for (int i = 0; i < kChunk; ++i)
            s += x[k + i];
        chunk[k] = s;
    }
}

// The sum of the window lo .. hi-1 of bin n, where lo = n - 32 and hi = n + 32 are moved
// right together at the bottom (so the first 32 bins share bins 0..63) and hi is capped at
// 2047 at the top. Built from sums of 8 neighbours: additions only, no differences of
// running sums, so a strong bin cannot swamp the quiet ones next to it.
double windowSum(const double* x, const double* chunk, int bin) {
    int lo = bin - kHalfWidth;
    int hi = bin + kHalfWidth;
    if (lo < 0) {
        hi -= lo;
        lo = 0;
    }
    hi = std::min(hi, ImageCorrection::kBins - 1);
    double s = 0.0;
    int k = lo;
    for (; k + kChunk <= hi; k += kChunk)
        s += chunk[k];
    for (; k < hi; ++k)
        s += x[k];
    return s;
}

// windowSum for every bin, with chunk as scratch. Between the edges every window is
// exactly eight whole chunks, added in the order windowSum adds them, so that loop gives
// the same sums while it runs over the bins without branches (and on whole vectors).
void windowSums(const double* x, double* chunk, double* sums) {
    chunkSums(x, chunk);
    constexpr int kFirstInner = kHalfWidth;                             // lo = 0
    constexpr int kEndInner = ImageCorrection::kBins - kHalfWidth;      // hi = 2048 > cap
    for (int bin = 0; bin < kFirstInner; ++bin)
        sums[bin] = windowSum(x, chunk, bin);
    for (int bin = kFirstInner; bin < kEndInner; ++bin) {
        const double* c = chunk + bin - kHalfWidth;
        double s = 0.0;
        for (int k = 0; k < 2 * kHalfWidth; k += kChunk)
            s += c[k];
        sums[bin] = s;
    }
    for (int bin = kEndInner; bin < ImageCorrection::kBins; ++bin)
        sums[bin] = windowSum(x, chunk, bin);
}

// The sum of one bin's history slots, four partial sums side by side.
double slotSum(const double* values) {
    double s[4] = {};
    for (int i = 0; i < ImageCorrection::kSlots; i += 4)
        for (int k = 0; k < 4; ++k)
            s[k] += values[i + k];
    return (s[0] + s[1]) + (s[2] + s[3]);
}

// Amplitude ratio a and phase error b of every bin from its smoothed statistics. Without
// any signal nearby (S_E = 0), or where rounding leaves no real answer, the bin counts as
// balanced (a = 1, b = 0), so no non-number ever enters a history. Written without
// branches (every bin takes both ways, the select keeps one) so it runs on whole vectors.
KV_DSP_CLONES
void estimates(const double* sp, const double* sq, const double* se, double* a, double* b) {
    for (int n = 0; n < ImageCorrection::kBins; ++n) {
        const bool signal = se[n] > 0.0;
        const double e = signal ? se[n] : 1.0;
        // 1 - 4 S_P/S_E = sum|X[n] - conj X[m]|^2 / sum|X[n] + conj X[m]|^2 >= 0, and
        // |2 S_Q / (S_E a)| <= 1; clamp the rounding that crosses either bound.
        const double ra = std::sqrt(std::max(0.0, 1.0 - 4.0 * sp[n] / e));
        const bool real = ra > 0.0;
        const double r = real ? ra : 1.0;
        const double quotient = -2.0 * (sq[n] / e) / r;
        const double arg = real ? std::min(1.0, std::max(-1.0, quotient)) : 0.0;
        const double rb = vectorAsin(arg);
        const bool finite = ra - ra == 0.0 && rb - rb == 0.0;
        a[n] = signal && finite ? ra : 1.0;
        b[n] = signal && finite ? rb : 0.0;
    }
}

} // namespace

static_assert(ImageCorrection::kSlots % 4 == 0, "slotSum() adds four slots at a time");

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
    std::fill(std::begin(sumA_), std::end(sumA_), 0.0); // the sums of the empty histories
    std::fill(std::begin(sumB_), std::end(sumB_), 0.0);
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

    // The estimates of this buffer replace the oldest ones in the histories and in their
    // sums. The difference of two estimates of the same bin is small (and exact when they
    // are within a factor of 2), so each update rounds once at the scale of the sum:
    // about 1e-14 for 80 slots of a near 1. That can build up over the slot cycle only,
    // since every bin's sums are recomputed from its slots once per cycle (a 1/80 share
    // of the bins on every update), so the means stay within a few 1e-15 of the direct
    // ones.
    double sp = 0.0, sq = 0.0, se = 0.0;
    for (int n = 0; n < kBins; ++n) { // the smoothed sums, in place of the window sums
        windowP_[n] = sp = sp * kSmoothDecay + windowP_[n];
        windowQ_[n] = sq = sq * kSmoothDecay + windowQ_[n];
        windowE_[n] = se = se * kSmoothDecay + windowE_[n];
    }
    estimates(windowP_, windowQ_, windowE_, p_, q_); // a in p_, b in q_
    for (int n = 0; n < kBins; ++n) {
        const double a = p_[n], b = q_[n];
        sumA_[n] += a - historyA[n][slot];
        sumB_[n] += b - historyB[n][slot];
        historyA[n][slot] = a;
        historyB[n][slot] = b;
    }
    for (int n = slot * kBins / kSlots; n < (slot + 1) * kBins / kSlots; ++n) {
        sumA_[n] = slotSum(historyA[n]);
        sumB_[n] = slotSum(historyB[n]);
    }

    for (int n = 0; n < kBins; ++n) {
        const double a = sumA_[n] / kSlots;
        const double b = sumB_[n] / kSlots;
        double sinB, cosB;
        sinCos(b, sinB, cosB);
        const double ac = a * cosB;
        const double s = -sinB / 2.0;
        c1[n] = {(1.0 + ac) / 2.0, s};
        c2[n] = {(1.0 - ac) / 2.0, s};
    }
    lastAverageA = sumA_[kBins - 1] / kSlots;
    lastAverageB = sumB_[kBins - 1] / kSlots;
}

KV_DSP_CLONES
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
