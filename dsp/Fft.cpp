// Radix-4 decimation in frequency on split real/imaginary arrays, with the twiddle
// factors of every stage taken from tables built once per process.
//
// Layout of one call on N = 4^P points:
//   stage 1      reads the interleaved caller data and writes the split scratch arrays
//                (the load and the first butterflies in one pass);
//   stages 2..P-1 run in the scratch arrays, span N/16 down to 4, a vector of butterflies
//                at a time on contiguous lanes, two stages per pass where two are left;
//   stage P      (span 1, no twiddles) writes the results back to the caller's data in
//                natural order: position 4g+q of the digit-reversed result is bin
//                q N/4 + rev(g), so the reordering costs no extra pass.
// The inverse runs the forward transform on the conjugate and conjugates and scales on
// the way out. Vectors have eight lanes with AVX-512 and four elsewhere (dsp/simd); each
// of the four transforms at the end is built for every processor from its one template.
//
// A stage with span S uses W = e^(-j 2pi/(4S)) whatever N is, so one table per span
// serves every size.

#include "dsp/Fft.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <stdexcept>
#include <type_traits>

#include "dsp/simd/Dispatch.h"

namespace kv {
namespace {

constexpr int kMaxPower = 6;
constexpr int kMaxN = 4096;

// Twiddles of one span S: W^j, W^2j, W^3j for j = 0..S-1, split into parts.
struct SpanTwiddles {
    const double* w1r;
    const double* w1i;
    const double* w2r;
    const double* w2i;
    const double* w3r;
    const double* w3i;
};

class Tables {
public:
    Tables() {
        double* next = storage_;
        for (int level = 1; level < kMaxPower; ++level) { // spans 4, 16, ..., 1024
            const int span = 1 << (2 * level);
            double* w[6];
            for (double*& part : w) {
                part = next;
                next += span;
            }
            for (int j = 0; j < span; ++j) {
                for (int k = 1; k <= 3; ++k) {
                    // Reduce the angle exactly in integers before scaling, for accuracy.
                    const int turn = (k * j) % (4 * span);
                    const double angle = 2.0 * std::numbers::pi * turn / (4.0 * span);
                    w[2 * (k - 1)][j] = std::cos(angle);
                    w[2 * (k - 1) + 1][j] = -std::sin(angle);
                }
            }
            spans_[level] = {w[0], w[1], w[2], w[3], w[4], w[5]};
        }
        // W_N^k for k = 0 .. N/4 of every N = 4^power, power 2..6: the split step of the
        // real transform. The quarter turn is exact, so bin N/4 comes out exactly real
        // where it must.
        double* nextSplit = split_;
        for (int power = 2; power <= kMaxPower; ++power) {
            const int n = 1 << (2 * power), quarter = n / 4;
            splitRe_[power] = nextSplit;
            splitIm_[power] = nextSplit + quarter + 1;
            for (int k = 0; k <= quarter; ++k) {
                const double angle = 2.0 * std::numbers::pi * k / n;
                nextSplit[k] = k == quarter ? 0.0 : std::cos(angle);
                nextSplit[quarter + 1 + k] = k == quarter ? -1.0 : -std::sin(angle);
            }
            nextSplit += 2 * (quarter + 1);
        }
        // Base-4 digit reversal of the group index, (power - 1) digits.
        for (int power = 1; power <= kMaxPower; ++power) {
            const int groups = 1 << (2 * (power - 1));
            for (int g = 0; g < groups; ++g) {
                int r = 0;
                for (int d = 0, v = g; d < power - 1; ++d, v >>= 2)
                    r = (r << 2) | (v & 3);
                reverse_[power][g] = static_cast<uint16_t>(r);
            }
        }
    }

    const SpanTwiddles& span(int level) const { return spans_[level]; }
    const uint16_t* reverse(int power) const { return reverse_[power]; }
    const double* splitRe(int power) const { return splitRe_[power]; }
    const double* splitIm(int power) const { return splitIm_[power]; }

private:
    // 6 parts for each span 4 + 16 + 64 + 256 + 1024 = 1364 entries.
    alignas(64) double storage_[6 * 1364];
    SpanTwiddles spans_[kMaxPower] = {};
    uint16_t reverse_[kMaxPower + 1][kMaxN / 4] = {};
    // 2 parts of N/4 + 1 entries for N = 16 .. 4096: 2 (1364 + 5).
    alignas(64) double split_[2 * 1369];
    const double* splitRe_[kMaxPower + 1] = {};
    const double* splitIm_[kMaxPower + 1] = {};
};

const Tables& tables() {
    static const Tables instance;
    return instance;
}

// Four or eight doubles processed as one (dsp/simd). Every stage is written once for
// either width: eight lanes on processors with AVX-512, four on the others. A stage with
// fewer butterflies in a row than the vector has lanes runs on four.
using simd::kLanes;
using simd::load;
using simd::splat;
using simd::store;
using simd::v4d;
using simd::v8d;

// The radix-4 butterfly on all lanes at once: a..d in, a'..d' (before the twiddles) out.
template <class V>
struct Quad {
    V r0, i0, r1, i1, r2, i2, r3, i3;
};

template <class V>
KV_ALWAYS_INLINE Quad<V> butterfly(const V& ar, const V& ai, const V& br, const V& bi, const V& cr,
                                   const V& ci, const V& dr, const V& di) {
    const V apcr = ar + cr, apci = ai + ci, amcr = ar - cr, amci = ai - ci;
    const V bpdr = br + dr, bpdi = bi + di, bmdr = br - dr, bmdi = bi - di;
    return {apcr + bpdr, apci + bpdi,  // a + b + c + d
            amcr + bmdi, amci - bmdr,  // (a - c) - j (b - d)
            apcr - bpdr, apci - bpdi,  // (a + c) - (b + d)
            amcr - bmdi, amci + bmdr}; // (a - c) + j (b - d)
}

// x w (complex product).
template <class V>
KV_ALWAYS_INLINE void rotate(const V& xr, const V& xi, const V& cr, const V& ci, V& yr, V& yi) {
    yr = xr * cr - xi * ci;
    yi = xr * ci + xi * cr;
}

// Where the lanes of a vector are in the split arrays: one run of points (Run), or, with
// eight lanes on a stage of only four butterflies in a row, two runs of four one group
// apart, which share their twiddles (TwoRuns).
template <class V>
struct Run {
    KV_ALWAYS_INLINE V get(const double* p) const { return load<V>(p); }
    KV_ALWAYS_INLINE V twiddle(const double* w) const { return load<V>(w); }
    KV_ALWAYS_INLINE void put(double* p, const V& v) const { store(p, v); }
};

struct TwoRuns {
    int apart; // doubles from the first run to the second
    KV_ALWAYS_INLINE static v8d join(const v4d& lo, const v4d& hi) {
        return __builtin_shufflevector(lo, hi, 0, 1, 2, 3, 4, 5, 6, 7);
    }
    KV_ALWAYS_INLINE v8d get(const double* p) const { return join(load<v4d>(p), load<v4d>(p + apart)); }
    KV_ALWAYS_INLINE v8d twiddle(const double* w) const {
        const v4d half = load<v4d>(w);
        return join(half, half);
    }
    KV_ALWAYS_INLINE void put(double* p, const v8d& v) const {
        store(p, __builtin_shufflevector(v, v, 0, 1, 2, 3));
        store(p + apart, __builtin_shufflevector(v, v, 4, 5, 6, 7));
    }
};

// Stores x w (complex product) into re/im at index j, w from the twiddle parts.
template <class V, class At>
KV_ALWAYS_INLINE void storeRotated(const At& at, double* re, double* im, int j, const V& xr,
                                   const V& xi, const double* wr, const double* wi) {
    V yr, yi;
    rotate(xr, xi, at.twiddle(wr + j), at.twiddle(wi + j), yr, yi);
    at.put(re + j, yr);
    at.put(im + j, yi);
}

template <class V, class At = Run<V>>
KV_ALWAYS_INLINE void storeStage(double* re, double* im, int j, int span, const Quad<V>& q,
                                 const SpanTwiddles& t, const At& at = {}) {
    at.put(re + j, q.r0);
    at.put(im + j, q.i0);
    storeRotated(at, re + span, im + span, j, q.r1, q.i1, t.w1r, t.w1i);
    storeRotated(at, re + 2 * span, im + 2 * span, j, q.r2, q.i2, t.w2r, t.w2i);
    storeRotated(at, re + 3 * span, im + 3 * span, j, q.r3, q.i3, t.w3r, t.w3i);
}

// Lane shuffles, one overload per width (the eight-lane ones unused where the compiler
// builds no AVX-512 code).
// The even and the odd elements of lo:hi.
KV_ALWAYS_INLINE void deinterleave(const v4d& lo, const v4d& hi, v4d& even, v4d& odd) {
    even = __builtin_shufflevector(lo, hi, 0, 2, 4, 6);
    odd = __builtin_shufflevector(lo, hi, 1, 3, 5, 7);
}

[[maybe_unused]] KV_ALWAYS_INLINE void deinterleave(const v8d& lo, const v8d& hi, v8d& even, v8d& odd) {
    even = __builtin_shufflevector(lo, hi, 0, 2, 4, 6, 8, 10, 12, 14);
    odd = __builtin_shufflevector(lo, hi, 1, 3, 5, 7, 9, 11, 13, 15);
}

// The inverse: lo:hi = x0 y0 x1 y1 ...
KV_ALWAYS_INLINE void interleave(const v4d& x, const v4d& y, v4d& lo, v4d& hi) {
    lo = __builtin_shufflevector(x, y, 0, 4, 1, 5);
    hi = __builtin_shufflevector(x, y, 2, 6, 3, 7);
}

[[maybe_unused]] KV_ALWAYS_INLINE void interleave(const v8d& x, const v8d& y, v8d& lo, v8d& hi) {
    lo = __builtin_shufflevector(x, y, 0, 8, 1, 9, 2, 10, 3, 11);
    hi = __builtin_shufflevector(x, y, 4, 12, 5, 13, 6, 14, 7, 15);
}

KV_ALWAYS_INLINE v4d reversed(const v4d& v) { return __builtin_shufflevector(v, v, 3, 2, 1, 0); }

[[maybe_unused]] KV_ALWAYS_INLINE v8d reversed(const v8d& v) {
    return __builtin_shufflevector(v, v, 7, 6, 5, 4, 3, 2, 1, 0);
}

// Transposes four rows of four: out[k] lane l = in[l] lane k.
KV_ALWAYS_INLINE void transpose4(v4d& a, v4d& b, v4d& c, v4d& d) {
    const v4d t0 = __builtin_shufflevector(a, b, 0, 4, 2, 6);
    const v4d t1 = __builtin_shufflevector(a, b, 1, 5, 3, 7);
    const v4d t2 = __builtin_shufflevector(c, d, 0, 4, 2, 6);
    const v4d t3 = __builtin_shufflevector(c, d, 1, 5, 3, 7);
    a = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
    b = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
    c = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
    d = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
}

// Transposes four rows of four in each half of the lanes: lanes 0..3 as transpose4 does,
// and lanes 4..7 likewise.
[[maybe_unused]] KV_ALWAYS_INLINE void transpose4(v8d& a, v8d& b, v8d& c, v8d& d) {
    const v8d t0 = __builtin_shufflevector(a, b, 0, 8, 2, 10, 4, 12, 6, 14);
    const v8d t1 = __builtin_shufflevector(a, b, 1, 9, 3, 11, 5, 13, 7, 15);
    const v8d t2 = __builtin_shufflevector(c, d, 0, 8, 2, 10, 4, 12, 6, 14);
    const v8d t3 = __builtin_shufflevector(c, d, 1, 9, 3, 11, 5, 13, 7, 15);
    a = __builtin_shufflevector(t0, t2, 0, 1, 8, 9, 4, 5, 12, 13);
    b = __builtin_shufflevector(t1, t3, 0, 1, 8, 9, 4, 5, 12, 13);
    c = __builtin_shufflevector(t0, t2, 2, 3, 10, 11, 6, 7, 14, 15);
    d = __builtin_shufflevector(t1, t3, 2, 3, 10, 11, 6, 7, 14, 15);
}

// The four rows p[row[0]..], ..., p[row[3]..] transposed: x[q] lane k = p[row[k] + q] for
// q, k = 0..3. With eight lanes each row is two groups, so lane 4 + k is p[row[k] + 4 + q].
template <class V>
KV_ALWAYS_INLINE void loadColumns(const double* p, const int (&row)[4], V (&x)[4]) {
    for (int q = 0; q < 4; ++q) x[q] = load<V>(p + row[q]);
    transpose4(x[0], x[1], x[2], x[3]);
}

// Real and imaginary parts of in[j ..], the imaginary one times conj.
template <class V>
KV_ALWAYS_INLINE void loadSplit(const ComplexD* in, int j, const V& conj, V& re, V& im) {
    V odd;
    deinterleave(load<V>(&in[j].re), load<V>(&in[j + kLanes<V> / 2].re), re, odd);
    im = conj * odd;
}

// Writes complex values, real parts xr and imaginary parts xi, to out[0 ..]: the first
// half of the lanes to out[0 ..], the second to out[second ..] (by default right after).
template <class V>
KV_ALWAYS_INLINE void storeInterleaved(ComplexD* out, const V& xr, const V& xi,
                                       int second = kLanes<V> / 2) {
    V lo, hi;
    interleave(xr, xi, lo, hi);
    store(&out[0].re, lo);
    store(&out[second].re, hi);
}

// x + tail[0 ..] as complex values, real parts xr and imaginary parts xi, to out[0 ..],
// the halves of the lanes placed as storeInterleaved places them.
template <class V>
KV_ALWAYS_INLINE void storeInterleavedSum(ComplexD* out, const ComplexD* tail, const V& xr,
                                          const V& xi, int second) {
    V lo, hi;
    interleave(xr, xi, lo, hi);
    store(&out[0].re, lo + load<V>(&tail[0].re));
    store(&out[second].re, hi + load<V>(&tail[second].re));
}

// True where a stage of `count` butterflies in a row is too short for V's lanes: it then
// runs on four.
template <class V>
constexpr bool tooShort(int count) {
    return kLanes<V> > 4 && count < kLanes<V>;
}

// Stage 1 (span N/4): reads the interleaved data, writes the split arrays. conjugate is
// -1 for the inverse transform, else 1.
template <class V>
KV_ALWAYS_INLINE void firstStage(const ComplexD* in, double* re, double* im, int span,
                                 const SpanTwiddles& t, double conjugate) {
    if constexpr (kLanes<V> > 4)
        if (tooShort<V>(span)) return firstStage<v4d>(in, re, im, span, t, conjugate);
    const V c = splat<V>(conjugate);
    for (int j = 0; j < span; j += kLanes<V>) {
        V ar, ai, br, bi, cr, ci, dr, di;
        loadSplit(in, j, c, ar, ai);
        loadSplit(in, j + span, c, br, bi);
        loadSplit(in, j + 2 * span, c, cr, ci);
        loadSplit(in, j + 3 * span, c, dr, di);
        storeStage(re, im, j, span, butterfly(ar, ai, br, bi, cr, ci, dr, di), t);
    }
}

// Stage 1 of the forward transform when the upper half of the input is zero: c = d = 0
// in every butterfly, so only a and b are read and the sums with c and d drop out.
template <class V>
KV_ALWAYS_INLINE void firstStageHalfZero(const ComplexD* in, double* re, double* im, int span,
                                         const SpanTwiddles& t) {
    if constexpr (kLanes<V> > 4)
        if (tooShort<V>(span)) return firstStageHalfZero<v4d>(in, re, im, span, t);
    const V ones = splat<V>(1.0);
    for (int j = 0; j < span; j += kLanes<V>) {
        V ar, ai, br, bi;
        loadSplit(in, j, ones, ar, ai);
        loadSplit(in, j + span, ones, br, bi);
        const Quad<V> q = {ar + br, ai + bi, ar + bi, ai - br, ar - br, ai - bi, ar - bi, ai + br};
        storeStage(re, im, j, span, q, t);
    }
}

// One middle stage on its own, every group in place in the split arrays: the span-4 stage
// left over when the middle stages are odd in number.
template <class V>
KV_ALWAYS_INLINE void middleStage(double* re, double* im, int n, int span, const SpanTwiddles& t) {
    for (int base = 0; base < n; base += 4 * span) {
        double* r = re + base;
        double* i = im + base;
        for (int j = 0; j < span; j += kLanes<V>) {
            const Quad<V> q = butterfly(load<V>(r + j), load<V>(i + j), load<V>(r + span + j),
                                        load<V>(i + span + j), load<V>(r + 2 * span + j),
                                        load<V>(i + 2 * span + j), load<V>(r + 3 * span + j),
                                        load<V>(i + 3 * span + j));
            storeStage(r, i, j, span, q, t);
        }
    }
}

// Two middle stages in one pass: span S (level `level`) and span T = S/4 after it. In a
// group of 4S points, the 16 points j + tT + uS (t, u = 0..3) only meet each other in
// these two stages: the first combines them across u (its twiddles at j + tT), the
// second across t (its twiddles at j). So they are loaded once, both stages run on them
// in registers, and they are stored once: half the passes over the arrays, with the same
// arithmetic as two separate stages.
template <class V, class At = Run<V>>
KV_ALWAYS_INLINE void middleStagePair(double* re, double* im, int n, int span,
                                      const SpanTwiddles& t1, const SpanTwiddles& t2) {
    const int quarter = span / 4;
    if constexpr (kLanes<V> > 4 && std::is_same_v<At, Run<V>>) {
        // Span 16: four butterflies in a row, two groups per vector.
        if (tooShort<V>(quarter)) return middleStagePair<V, TwoRuns>(re, im, n, span, t1, t2);
    }
    At at;
    int groups = 1; // per vector
    if constexpr (std::is_same_v<At, TwoRuns>) {
        at.apart = 4 * span;
        groups = 2;
    }
    for (int base = 0; base < n; base += 4 * span * groups) {
        double* r = re + base;
        double* i = im + base;
        for (int j = 0; j < quarter; j += kLanes<V> / groups) {
            V xr[4][4], xi[4][4];
            for (int t = 0; t < 4; ++t) {
                const int k = j + t * quarter;
                const Quad<V> q = butterfly(at.get(r + k), at.get(i + k), at.get(r + span + k),
                                            at.get(i + span + k), at.get(r + 2 * span + k),
                                            at.get(i + 2 * span + k), at.get(r + 3 * span + k),
                                            at.get(i + 3 * span + k));
                xr[t][0] = q.r0;
                xi[t][0] = q.i0;
                rotate(q.r1, q.i1, at.twiddle(t1.w1r + k), at.twiddle(t1.w1i + k), xr[t][1], xi[t][1]);
                rotate(q.r2, q.i2, at.twiddle(t1.w2r + k), at.twiddle(t1.w2i + k), xr[t][2], xi[t][2]);
                rotate(q.r3, q.i3, at.twiddle(t1.w3r + k), at.twiddle(t1.w3i + k), xr[t][3], xi[t][3]);
            }
            for (int u = 0; u < 4; ++u) {
                const Quad<V> q = butterfly(xr[0][u], xi[0][u], xr[1][u], xi[1][u], xr[2][u],
                                            xi[2][u], xr[3][u], xi[3][u]);
                storeStage(r + u * span, i + u * span, j, quarter, q, t2, at);
            }
        }
    }
}

// The span-1 stage: bin q N/4 + r comes from element q of group rev(r), for r < N/4.
// The bins of one vector: lanes 0..3 are bins r..r+3, whose groups are loaded as rows and
// transposed, so the butterflies run across lanes. With eight lanes, lanes 4..7 are bins
// r + R .. r + R + 3, R = N/16: a bin's top digit is its group's lowest, so their groups
// follow those of bins r..r+3 and every row loaded is a whole cache line. Where a run of
// R bins starts, see binRuns.
template <class V>
KV_ALWAYS_INLINE Quad<V> lastButterflies(const double* re, const double* im, int r,
                                         const uint16_t* reverse) {
    const int row[4] = {4 * reverse[r], 4 * reverse[r + 1], 4 * reverse[r + 2], 4 * reverse[r + 3]};
    V xr[4], xi[4];
    loadColumns(re, row, xr);
    loadColumns(im, row, xi);
    return butterfly(xr[0], xi[0], xr[1], xi[1], xr[2], xi[2], xr[3], xi[3]);
}

// The bins of the first lanes come in runs of `length` from every `start` of the quarter
// of N/4 bins, and the second half of the lanes is `second` bins after the first.
struct BinRuns {
    int length, stride, second;
};

template <class V>
constexpr BinRuns binRuns(int quarter) {
    if constexpr (kLanes<V> == 4)
        return {quarter, quarter, 2};
    else
        return {quarter / 4, quarter / 2, quarter / 4};
}

// The last stage on N >= 16 points. The inverse conjugates and scales here (reScale 1/N,
// imScale -1/N).
template <class V>
KV_ALWAYS_INLINE void lastStage(const double* re, const double* im, ComplexD* out, int n,
                                const uint16_t* reverse, double reScale, double imScale) {
    const int quarter = n / 4;
    if constexpr (kLanes<V> > 4)
        if (tooShort<V>(quarter / 2)) return lastStage<v4d>(re, im, out, n, reverse, reScale, imScale);
    if (quarter < 4) { // N = 4: one group
        const double ar = re[0], ai = im[0], br = re[1], bi = im[1];
        const double cr = re[2], ci = im[2], dr = re[3], di = im[3];
        const double apcr = ar + cr, apci = ai + ci, amcr = ar - cr, amci = ai - ci;
        const double bpdr = br + dr, bpdi = bi + di, bmdr = br - dr, bmdi = bi - di;
        out[0] = {reScale * (apcr + bpdr), imScale * (apci + bpdi)};
        out[1] = {reScale * (amcr + bmdi), imScale * (amci - bmdr)};
        out[2] = {reScale * (apcr - bpdr), imScale * (apci - bpdi)};
        out[3] = {reScale * (amcr - bmdi), imScale * (amci + bmdr)};
        return;
    }
    const V rs = splat<V>(reScale), is = splat<V>(imScale);
    const BinRuns runs = binRuns<V>(quarter);
    for (int start = 0; start < quarter; start += runs.stride) {
        for (int r = start; r < start + runs.length; r += 4) {
            const Quad<V> q = lastButterflies<V>(re, im, r, reverse);
            storeInterleaved(out + r, rs * q.r0, is * q.i0, runs.second);
            storeInterleaved(out + r + quarter, rs * q.r1, is * q.i1, runs.second);
            storeInterleaved(out + r + 2 * quarter, rs * q.r2, is * q.i2, runs.second);
            storeInterleaved(out + r + 3 * quarter, rs * q.r3, is * q.i3, runs.second);
        }
    }
}

// Z[k] = E[k] + W^k O[k] and Z[k + Q] = E[k] - W^k O[k] for k < Q (the last radix-2 step
// of a transform of 2Q points from the ones of its even and odd points), W from the
// twiddle parts; Z split into zr and zi.
template <class V>
KV_ALWAYS_INLINE void combineHalves(const ComplexD* e, const ComplexD* o, int quarter,
                                    const double* wr, const double* wi, double* zr, double* zi) {
    if constexpr (kLanes<V> > 4)
        if (tooShort<V>(quarter)) return combineHalves<v4d>(e, o, quarter, wr, wi, zr, zi);
    const V ones = splat<V>(1.0);
    for (int k = 0; k < quarter; k += kLanes<V>) {
        V er, ei, xr, xi, tr, ti;
        loadSplit(e, k, ones, er, ei);
        loadSplit(o, k, ones, xr, xi);
        rotate(xr, xi, load<V>(wr + k), load<V>(wi + k), tr, ti);
        store(zr + k, er + tr);
        store(zi + k, ei + ti);
        store(zr + quarter + k, er - tr);
        store(zi + quarter + k, ei - ti);
    }
}

// The split step of the real transform of N = 2H points: Z (H points) is
// the transform of z[m] = x[2m] + j x[2m+1]. With A = Z[k], B = conj Z[H - k]:
//   Xe = (A + B)/2 and Xo = -j (A - B)/2, the transforms of the even and odd x;
//   X[k] = Xe + W^k Xo, X[k + H] = Xe - W^k Xo, X[N - k] = conj X[k],
//   X[H - k] = conj X[k + H]
// for k = 1 .. N/4 (a vector at a time), W^k from wr, wi; bins 0 and H are set apart.
template <class V>
KV_ALWAYS_INLINE void splitReal(const double* zr, const double* zi, int n, const double* wr,
                                const double* wi, ComplexD* out) {
    const int half = n / 2, quarter = n / 4, last = kLanes<V> - 1;
    if constexpr (kLanes<V> > 4)
        if (tooShort<V>(quarter)) return splitReal<v4d>(zr, zi, n, wr, wi, out);
    const V halves = splat<V>(0.5);
    for (int k = 1; k <= quarter; k += kLanes<V>) {
        const V ar = load<V>(zr + k), ai = load<V>(zi + k);
        const V br = reversed(load<V>(zr + half - k - last));
        const V bi = reversed(load<V>(zi + half - k - last));
        const V er = halves * (ar + br), ei = halves * (ai - bi);
        const V or_ = halves * (ai + bi), oi = halves * (br - ar);
        V tr, ti;
        rotate(or_, oi, load<V>(wr + k), load<V>(wi + k), tr, ti);
        const V lr = er + tr, li = ei + ti; // X[k]
        const V ur = er - tr, ui = ei - ti; // X[k + H]
        storeInterleaved(out + k, lr, li);
        storeInterleaved(out + k + half, ur, ui);
        storeInterleaved(out + n - k - last, reversed(lr), -reversed(li));
        storeInterleaved(out + half - k - last, reversed(ur), -reversed(ui));
    }
    out[0] = {zr[0] + zi[0], 0.0};
    out[half] = {zr[0] - zi[0], 0.0};
}

// Stages 2 .. power - 1 in the split arrays.
template <class V>
KV_ALWAYS_INLINE void middleStages(double* re, double* im, int power, const Tables& t) {
    const int n = 1 << (2 * power);
    int level = power - 2;
    for (; level >= 2; level -= 2)
        middleStagePair<V>(re, im, n, 1 << (2 * level), t.span(level), t.span(level - 1));
    if (level == 1)
        middleStage<v4d>(re, im, n, 4, t.span(1)); // four butterflies in a row
}

// lastStage of the inverse transform with the overlap-add: bins of the first half go to
// y plus the old tail, bins of the second half become the new tail. Bins r and r + N/2
// come out of the same iteration, so every tail value is read before it is replaced.
template <class V>
KV_ALWAYS_INLINE void lastStageOverlapAdd(const double* re, const double* im, ComplexD* tail,
                                          ComplexD* y, int n, const uint16_t* reverse) {
    const int quarter = n / 4;
    if constexpr (kLanes<V> > 4)
        if (tooShort<V>(quarter / 2)) return lastStageOverlapAdd<v4d>(re, im, tail, y, n, reverse);
    const V rs = splat<V>(1.0 / n), is = splat<V>(-1.0 / n);
    const BinRuns runs = binRuns<V>(quarter);
    for (int start = 0; start < quarter; start += runs.stride) {
        for (int r = start; r < start + runs.length; r += 4) {
            const Quad<V> q = lastButterflies<V>(re, im, r, reverse);
            storeInterleavedSum(y + r, tail + r, rs * q.r0, is * q.i0, runs.second);
            storeInterleavedSum(y + r + quarter, tail + r + quarter, rs * q.r1, is * q.i1,
                                runs.second);
            storeInterleaved(tail + r, rs * q.r2, is * q.i2, runs.second);
            storeInterleaved(tail + r + quarter, rs * q.r3, is * q.i3, runs.second);
        }
    }
}

// The four transforms, each written once for either vector width.

template <class V>
KV_ALWAYS_INLINE void transform(int power, int inverse, ComplexD* data) {
    const Tables& t = tables();
    const int n = 1 << (2 * power);
    const double conj = inverse ? -1.0 : 1.0;

    alignas(64) double re[kMaxN];
    alignas(64) double im[kMaxN];

    if (power == 1) {
        for (int i = 0; i < n; ++i) {
            re[i] = data[i].re;
            im[i] = conj * data[i].im;
        }
    } else {
        firstStage<V>(data, re, im, n / 4, t.span(power - 1), conj);
        middleStages<V>(re, im, power, t);
    }
    const double reScale = inverse ? 1.0 / n : 1.0;
    const double imScale = inverse ? -1.0 / n : 1.0;
    lastStage<V>(re, im, data, n, t.reverse(power), reScale, imScale);
}

template <class V>
KV_ALWAYS_INLINE void transformZeroPadded(int power, ComplexD* data) {
    const int n = 1 << (2 * power);
    if (power == 1) {
        data[2] = data[3] = {0.0, 0.0};
        transform<V>(power, 0, data);
        return;
    }
    const Tables& t = tables();
    alignas(64) double re[kMaxN];
    alignas(64) double im[kMaxN];
    firstStageHalfZero<V>(data, re, im, n / 4, t.span(power - 1));
    middleStages<V>(re, im, power, t);
    lastStage<V>(re, im, data, n, t.reverse(power), 1.0, 1.0);
}

template <class V>
KV_ALWAYS_INLINE void inverseOverlapAdd(int power, const ComplexD* spectrum, ComplexD* tail,
                                        ComplexD* y) {
    const Tables& t = tables();
    const int n = 1 << (2 * power);
    alignas(64) double re[kMaxN];
    alignas(64) double im[kMaxN];
    firstStage<V>(spectrum, re, im, n / 4, t.span(power - 1), -1.0);
    middleStages<V>(re, im, power, t);
    lastStageOverlapAdd<V>(re, im, tail, y, n, t.reverse(power));
}

template <class V>
KV_ALWAYS_INLINE void realTransform(int power, const double* x, ComplexD* out) {
    const Tables& t = tables();
    const int quarter = 1 << (2 * power - 2);

    // z[m] = x[2m] + j x[2m+1], its even points into e and its odd ones into o.
    alignas(64) ComplexD e[kMaxN / 4];
    alignas(64) ComplexD o[kMaxN / 4];
    for (int m = 0; m < quarter; ++m) {
        e[m] = {x[4 * m], x[4 * m + 1]};
        o[m] = {x[4 * m + 2], x[4 * m + 3]};
    }
    transform<V>(power - 1, 0, e);
    transform<V>(power - 1, 0, o);

    // Span N/4 at level power - 1: its second twiddles are W_N^(2k) = W_H^k, k < N/4.
    const SpanTwiddles& w = t.span(power - 1);
    alignas(64) double zr[kMaxN / 2];
    alignas(64) double zi[kMaxN / 2];
    combineHalves<V>(e, o, quarter, w.w2r, w.w2i, zr, zi);
    splitReal<V>(zr, zi, 4 * quarter, t.splitRe(power), t.splitIm(power), out);
}

} // namespace

void inverseFftOverlapAdd(int power, const ComplexD* spectrum, ComplexD* tail, ComplexD* y) {
    if (power < 2 || power > kMaxPower)
        throw std::invalid_argument("inverseFftOverlapAdd: power must be 2..6");
    KV_DSP_RUN_LANES(inverseOverlapAdd<Lanes>(power, spectrum, tail, y));
}

void realFft(int power, const double* x, ComplexD* out) {
    if (power < 2 || power > kMaxPower)
        throw std::invalid_argument("realFft: power must be 2..6");
    KV_DSP_RUN_LANES(realTransform<Lanes>(power, x, out));
}

void fftZeroPadded(int power, ComplexD* data) {
    if (power < 1 || power > kMaxPower)
        throw std::invalid_argument("fft: power must be 1..6");
    KV_DSP_RUN_LANES(transformZeroPadded<Lanes>(power, data));
}

void fft(int power, int inverse, ComplexD* data) {
    if (power < 1 || power > kMaxPower)
        throw std::invalid_argument("fft: power must be 1..6");
    KV_DSP_RUN_LANES(transform<Lanes>(power, inverse, data));
}

} // namespace kv
