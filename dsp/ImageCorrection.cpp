#include "dsp/ImageCorrection.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "dsp/SinCos.h"
#include "dsp/VectorAsin.h"
#include "dsp/simd/Dispatch.h"

namespace kv {
namespace {

constexpr int kHalfWidth = 32;       // smoothing window: bins n-32 .. n+31
constexpr double kSmoothDecay = 0.3; // weight of the previous bins' sums
constexpr int kChunk = 8;            // window sums are built from sums of 8 bins

// Four doubles as one value (dsp/simd): the loops below that the compiler does not turn
// into vector code by itself are written on it. Each clone builds it from its own
// instructions (one AVX register, or two SSE2 ones).
using V4 = simd::v4d;
using simd::load;
using simd::store;

// chunk[k] = x[k] + ... + x[k + 7] for k + 7 < 2048, added pairwise: sums of two
// neighbours (a), of two neighbouring pairs (b), of two neighbouring fours. Four chunks
// at a time from the pairs at k + 4 and k + 6 and the fours at k (those at k + 4 of the
// step before): four vector additions and a store per four chunks.
KV_ALWAYS_INLINE void chunkSumsOn(const double* x, double* chunk) {
    constexpr int kBins = ImageCorrection::kBins;
    static_assert(kChunk == 8, "three pairwise steps make a chunk");
    V4 u, v;
    const auto pairs = [&](int k, V4& a) { // a[i] = x[k + i] + x[k + i + 1]
        load(u, x + k);
        load(v, x + k + 1);
        a = u + v;
    };
    V4 a0, a2, a4, a6;
    pairs(0, a0);
    pairs(2, a2);
    V4 b0 = a0 + a2;
    int k = 0;
    for (; k + 11 <= kBins; k += 4) { // reads x up to k + 10
        pairs(k + 4, a4);
        pairs(k + 6, a6);
        const V4 b4 = a4 + a6;
        store(chunk + k, b0 + b4);
        b0 = b4;
    }
    for (; k + 7 < kBins; ++k) // the last few, one at a time
        chunk[k] = ((x[k] + x[k + 1]) + (x[k + 2] + x[k + 3])) +
                   ((x[k + 4] + x[k + 5]) + (x[k + 6] + x[k + 7]));
}

void chunkSums(const double* x, double* chunk) {
    KV_DSP_RUN(chunkSumsOn(x, chunk));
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

inline void binStatistics(const ComplexD& xn, const ComplexD& xm, double& p, double& q, double& e) {
    p = xm.re * xn.re - xm.im * xn.im;
    q = xm.re * xn.im + xm.im * xn.re;
    e = (xm.re + xn.re) * (xm.re + xn.re) + (xn.im - xm.im) * (xn.im - xm.im);
}

// P + jQ = X[n] X[m]; E = |X[n] + conj X[m]|^2, m = -n mod 4096 (bin 0 is its own
// mirror; for the others m = 4096 - n runs down while n runs up). Four bins at a time
// with the same operations as binStatistics (the mirror running down defeats the
// compiler's own vector code).
KV_ALWAYS_INLINE void statisticsOn(const ComplexD* X, double* p, double* q, double* e) {
    binStatistics(X[0], X[0], p[0], q[0], e[0]);
    int n = 1;
    for (; n + 4 <= ImageCorrection::kBins; n += 4) {
        const ComplexD* xn = X + n;
        const ComplexD* xm = X + kFftSize - n;
        const V4 nRe = {xn[0].re, xn[1].re, xn[2].re, xn[3].re};
        const V4 nIm = {xn[0].im, xn[1].im, xn[2].im, xn[3].im};
        const V4 mRe = {xm[0].re, xm[-1].re, xm[-2].re, xm[-3].re};
        const V4 mIm = {xm[0].im, xm[-1].im, xm[-2].im, xm[-3].im};
        const V4 sumRe = mRe + nRe, diffIm = nIm - mIm;
        store(p + n, mRe * nRe - mIm * nIm);
        store(q + n, mRe * nIm + mIm * nRe);
        store(e + n, sumRe * sumRe + diffIm * diffIm);
    }
    for (; n < ImageCorrection::kBins; ++n)
        binStatistics(X[n], X[kFftSize - n], p[n], q[n], e[n]);
}

void statistics(const ComplexD* X, double* p, double* q, double* e) {
    KV_DSP_RUN(statisticsOn(X, p, q, e));
}

// half[k] = the sum of the 32 bins from k on, for k < 2016 (the halves of the windows
// between the edges), from their four chunks added pairwise: in place of the chunks
// (reading ahead of what it writes; the last one read is chunk 2039).
KV_ALWAYS_INLINE void halfWindowSumsOn(double* chunk) {
    for (int k = 0; k < ImageCorrection::kBins - kHalfWidth; ++k)
        chunk[k] = (chunk[k] + chunk[k + kChunk]) + (chunk[k + 2 * kChunk] + chunk[k + 3 * kChunk]);
}

void halfWindowSums(double* chunk) {
    KV_DSP_RUN(halfWindowSumsOn(chunk));
}

// One step of the loop between the edges in smoothedWindowSums: the windows of four bins,
// two half windows each, smoothed with the carry y[n-1] of the bins before.
inline void smoothedWindow4(const double* half, double& carry, double* out) {
    constexpr double c = kSmoothDecay, c2 = c * c, c3 = c2 * c, c4 = c2 * c2;
    V4 lower, upper;
    load(lower, half);
    load(upper, half + kHalfWidth);
    V4 s = lower + upper;
    s += c * V4{0.0, s[0], s[1], s[2]};
    s += c2 * V4{0.0, 0.0, s[0], s[1]};
    const double y = carry;
    store(out, s + V4{c, c2, c3, c4} * y);
    carry = s[3] + c4 * y;
}

// The smoothed window sums of P, Q and E (x[0..2]) into out[0..2]: the sum of the window
// lo .. hi-1 of each bin (windowSum), then the smoothing across bins, y[n] = 0.3 y[n-1] +
// w[n] (y[-1] = 0), with chunk[0..2] as scratch. Between the edges every window is
// exactly eight whole chunks, so that loop runs over the bins without branches, four bins
// at a time, adds the chunks pairwise (two half windows of four chunks each, made once
// for the two windows that share them; windowSum adds them one after the other: the same
// eight values, each sum within 3 instead of 7 roundings at the scale of the sum of their
// magnitudes) and smooths them at once: a scan
// inside the vector (w[n] + c w[n-1] + c^2 w[n-2] + c^3 w[n-3]) plus the carry of the
// bins before, c^(k+1) y[n-1] in lane k. Only the carry waits for the block before (one
// multiply-add per block), and it waits while the next windows are added, so the
// smoothing costs next to nothing. The edges take the plain recurrence.
//
// The scan is the same sum of c^k w[n-k] added in another order, with c^2..c^4 rounded
// once each. Either way each rounding is at most half an ulp of a partial sum and reaches
// y[n] scaled down by c per bin, so both results are within about
// eps sum (k + 1) c^k |w[n-k]| (eps = 2^-52) of the exact sum: for E (positive) a relative
// few 1e-16 where the bin itself dominates its window, and P and Q enter the estimates
// only through P/E and Q/E, where that shows as the same few 1e-16 against |P|/E and
// |Q|/E. (Far below the normal range, in the tails that 0.3^k leaves of a lone bin in an
// otherwise empty spectrum, both ways keep only the few bits of a subnormal.)
KV_ALWAYS_INLINE void smoothedWindowSumsOn(const double* const x[3], double* const chunk[3],
                                           double* const out[3]) {
    constexpr int kFirstInner = kHalfWidth;                        // lo = 0
    constexpr int kEndInner = ImageCorrection::kBins - kHalfWidth; // hi = 2048 > cap
    static_assert(kFirstInner % 4 == 0 && kEndInner % 4 == 0, "whole vectors of bins");
    constexpr double c = kSmoothDecay;
    static_assert(2 * kHalfWidth == 8 * kChunk, "a window is eight chunks");
    double carry[3] = {0.0, 0.0, 0.0};
    for (int k = 0; k < 3; ++k) {
        chunkSums(x[k], chunk[k]);
        const double first = windowSum(x[k], chunk[k], 0); // bins 0..63 for all of them
        for (int bin = 0; bin < kFirstInner; ++bin)
            out[k][bin] = carry[k] = carry[k] * c + first;
        for (int bin = kEndInner; bin < ImageCorrection::kBins; ++bin) // smoothed below
            out[k][bin] = windowSum(x[k], chunk[k], bin);
        halfWindowSums(chunk[k]); // the chunks are not needed after this
    }
    double carryP = carry[0], carryQ = carry[1], carryE = carry[2]; // kept in registers
    for (int bin = kFirstInner; bin < kEndInner; bin += 4) {
        const int lo = bin - kHalfWidth;
        smoothedWindow4(chunk[0] + lo, carryP, out[0] + bin);
        smoothedWindow4(chunk[1] + lo, carryQ, out[1] + bin);
        smoothedWindow4(chunk[2] + lo, carryE, out[2] + bin);
    }
    carry[0] = carryP;
    carry[1] = carryQ;
    carry[2] = carryE;
    for (int k = 0; k < 3; ++k)
        for (int bin = kEndInner; bin < ImageCorrection::kBins; ++bin)
            out[k][bin] = carry[k] = carry[k] * c + out[k][bin];
}

void smoothedWindowSums(const double* const x[3], double* const chunk[3], double* const out[3]) {
    KV_DSP_RUN(smoothedWindowSumsOn(x, chunk, out));
}

// The sums of the history slots of bins first..end-1, four partial sums per bin side by
// side (slots k, k+4, k+8, ... in the k-th), read slot by slot along the bins.
void slotSums(const double (*history)[ImageCorrection::kBins], int first, int end, double* sums) {
    constexpr int kMaxShare = ImageCorrection::kBins / ImageCorrection::kSlots + 1;
    double partial[4][kMaxShare] = {};
    for (int i = 0; i < ImageCorrection::kSlots; ++i)
        for (int n = first; n < end; ++n)
            partial[i % 4][n - first] += history[i][n];
    for (int n = first; n < end; ++n) {
        const int j = n - first;
        sums[n] = (partial[0][j] + partial[1][j]) + (partial[2][j] + partial[3][j]);
    }
}

inline void setCoefficients(double a, double sinB, double cosB, ComplexD& c1, ComplexD& c2) {
    const double ac = a * cosB;
    const double s = -sinB / 2.0;
    c1 = {(1.0 + ac) / 2.0, s};
    c2 = {(1.0 - ac) / 2.0, s};
}

// C1 = (1 + a cos b)/2 + j s, C2 = (1 - a cos b)/2 + j s, s = -(sin b)/2, from the means
// a and b of the histories. The phase errors stay well inside +-pi/4, where sinCos takes
// no quadrant: that part, without branches, runs on whole vectors over all bins and
// counts the bins outside it, which (if any) are done again by sinCos itself.
KV_ALWAYS_INLINE void coefficientsOn(const double* sumA, const double* sumB, ComplexD* c1,
                                     ComplexD* c2) {
    constexpr int kSlots = ImageCorrection::kSlots;
    constexpr double kMean = 1.0 / kSlots;
    int outside = 0;
    for (int n = 0; n < ImageCorrection::kBins; ++n) {
        const double a = sumA[n] * kMean;
        const double b = sumB[n] * kMean;
        double sinB, cosB;
        sinCosReduced(b, sinB, cosB);
        setCoefficients(a, sinB, cosB, c1[n], c2[n]);
        outside += std::fabs(b) <= sincos_detail::kPio4 ? 0 : 1;
    }
    for (int n = 0; outside > 0 && n < ImageCorrection::kBins; ++n) {
        const double b = sumB[n] * kMean;
        if (std::fabs(b) <= sincos_detail::kPio4) continue;
        const double a = sumA[n] * kMean;
        double sinB, cosB;
        sinCos(b, sinB, cosB);
        setCoefficients(a, sinB, cosB, c1[n], c2[n]);
    }
}

void coefficients(const double* sumA, const double* sumB, ComplexD* c1, ComplexD* c2) {
    KV_DSP_RUN(coefficientsOn(sumA, sumB, c1, c2));
}

// Amplitude ratio a and phase error b of every bin from its smoothed statistics, which
// replace the bin's oldest estimates in the histories (rowA, rowB: the slot written now)
// and in their sums. Without any signal nearby (S_E = 0), or where rounding leaves no
// real answer, the bin counts as balanced (a = 1, b = 0), so no non-number ever enters a
// history. Written without branches (every bin takes both ways, a select keeps one) in
// two loops: the ratio and the argument of asin into a and b, which the compiler turns
// into a loop on whole vectors (the arrays do not overlap: __restrict spares it the
// checks), then asin, the checks and the slot, written on whole vectors.
KV_ALWAYS_INLINE void estimatesOn(const double* __restrict sp, const double* __restrict sq,
                                  const double* __restrict se, double* __restrict a,
                                  double* __restrict b, double* __restrict rowA,
                                  double* __restrict rowB, double* __restrict sumA,
                                  double* __restrict sumB) {
    for (int n = 0; n < ImageCorrection::kBins; ++n) {
        const double e = se[n] > 0.0 ? se[n] : 1.0;
        // 1 - 4 S_P/S_E = sum|X[n] - conj X[m]|^2 / sum|X[n] + conj X[m]|^2 >= 0, and
        // |2 S_Q / (S_E a)| <= 1; clamp the rounding that crosses either bound.
        const double d = 1.0 - 4.0 * sp[n] / e;
        const double ra = std::sqrt(d > 0.0 ? d : 0.0);
        const double r = ra > 0.0 ? ra : 1.0;
        // -2 S_Q / (S_E r) with one division: S_E r rounds once, so the quotient is within
        // 1.5 ulp of the exact one (with two divisions 1 ulp). The divisor must not
        // underflow: r >= 2^-27 (d is 0 or at least 2^-53), so below S_E = 2^-500 both
        // S_Q and S_E are scaled by 2^600, exactly (subnormals too). (|S_Q| stays far
        // below 2^422, where the scaled numerator would overflow: the transforms of
        // 16-bit captures are below 2^40.)
        const double scale = e < 0x1p-500 ? 0x1p600 : 1.0;
        const double quotient = (-2.0 * scale * sq[n]) / ((scale * e) * r);
        const double clamped = quotient < -1.0 ? -1.0 : (quotient > 1.0 ? 1.0 : quotient);
        a[n] = ra;
        b[n] = ra > 0.0 ? clamped : 0.0;
    }
    // Four bins at a time, so that a block whose arguments are all below 1/2 in magnitude
    // (nearly all: the phase errors are small) takes asin's small form only and skips the
    // square root of the large one; other blocks take vectorAsin lane by lane. Either way
    // each bin gets vectorAsin's own operations for its form.
    // The difference of two estimates of the same bin is small (and exact when they are
    // within a factor of 2), so each replacement rounds once at the scale of the sum.
    static_assert(ImageCorrection::kBins % 4 == 0, "whole vectors of bins");
    for (int n = 0; n < ImageCorrection::kBins; n += 4) {
        V4 ra, x, e;
        load(ra, a + n);
        load(x, b + n);
        load(e, se + n);
        const V4 ax = x < 0.0 ? -x : x;
        const auto small = ax < 0.5; // false for NaN
        V4 rb;
        if ((small[0] & small[1] & small[2] & small[3]) != 0) {
            V4 r;
            asin_detail::asinRatioOf(x * x, r);
            rb = x + x * r;
        } else {
            for (int k = 0; k < 4; ++k)
                rb[k] = vectorAsin(x[k]);
        }
        // Finite numbers and a signal: x - x is 0 only for a finite x.
        const V4 check = (ra - ra) + (rb - rb) + (e > 0.0 ? V4{} : V4{} + 1.0);
        const V4 estimateA = check == 0.0 ? ra : V4{} + 1.0;
        const V4 estimateB = check == 0.0 ? rb : V4{};
        V4 sa, sb, oldA, oldB;
        load(sa, sumA + n);
        load(sb, sumB + n);
        load(oldA, rowA + n);
        load(oldB, rowB + n);
        store(sumA + n, sa + (estimateA - oldA));
        store(sumB + n, sb + (estimateB - oldB));
        store(rowA + n, estimateA);
        store(rowB + n, estimateB);
    }
}

void estimates(const double* __restrict sp, const double* __restrict sq,
               const double* __restrict se, double* __restrict a, double* __restrict b,
               double* __restrict rowA, double* __restrict rowB, double* __restrict sumA,
               double* __restrict sumB) {
    KV_DSP_RUN(estimatesOn(sp, sq, se, a, b, rowA, rowB, sumA, sumB));
}

} // namespace

static_assert(ImageCorrection::kSlots % 4 == 0, "slotSums() adds four slots at a time");

void ImageCorrection::reset() {
    for (int i = 0; i < kSlots; ++i) {
        std::fill(std::begin(historyA[i]), std::end(historyA[i]), 0.0);
        std::fill(std::begin(historyB[i]), std::end(historyB[i]), 0.0);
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
    std::fill(std::begin(chunkP_), std::end(chunkP_), 0.0);
    std::fill(std::begin(chunkQ_), std::end(chunkQ_), 0.0);
    std::fill(std::begin(chunkE_), std::end(chunkE_), 0.0);
    std::fill(std::begin(sumA_), std::end(sumA_), 0.0); // the sums of the empty histories
    std::fill(std::begin(sumB_), std::end(sumB_), 0.0);
}

KV_ALWAYS_INLINE void ImageCorrection::UpdateImageCorrectionOn(const ComplexD* X) {
    slot = slot + 1 < kSlots ? slot + 1 : 0;

    statistics(X, p_, q_, e_);
    const double* const statistic[3] = {p_, q_, e_};
    double* const chunk[3] = {chunkP_, chunkQ_, chunkE_};
    double* const smoothed[3] = {windowP_, windowQ_, windowE_};
    smoothedWindowSums(statistic, chunk, smoothed);

    // The estimates of this buffer replace the oldest ones in the histories and in their
    // sums, each rounding once at the scale of the sum: about 1e-14 for 80 slots of a near
    // 1. That can build up over the slot cycle only, since every bin's sums are recomputed
    // from its slots once per cycle (a 1/80 share of the bins on every update), so the
    // means stay within a few 1e-15 of the direct ones.
    const int first = slot * kBins / kSlots, end = (slot + 1) * kBins / kSlots;
    estimates(windowP_, windowQ_, windowE_, p_, q_, historyA[slot], historyB[slot], sumA_, sumB_);
    slotSums(historyA, first, end, sumA_);
    slotSums(historyB, first, end, sumB_);
    coefficients(sumA_, sumB_, c1, c2);
    lastAverageA = sumA_[kBins - 1] / kSlots;
    lastAverageB = sumB_[kBins - 1] / kSlots;
}

void ImageCorrection::UpdateImageCorrection(const ComplexD* X) {
    KV_DSP_RUN(UpdateImageCorrectionOn(X));
}

KV_ALWAYS_INLINE void ImageCorrection::ApplyImageCorrectionOn(ComplexD* X, int firstBin) const {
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

void ImageCorrection::ApplyImageCorrection(ComplexD* X, int firstBin) const {
    KV_DSP_RUN(ApplyImageCorrectionOn(X, firstBin));
}

} // namespace kv
