// Radix-4 decimation in frequency on split real/imaginary arrays, with the twiddle
// factors of every stage taken from tables built once per process.
//
// Layout of one call on N = 4^P points:
//   stage 1      reads the interleaved caller data and writes the split scratch arrays
//                (the load and the first butterflies in one pass);
//   stages 2..P-1 run in the scratch arrays, span N/16 down to 4, four butterflies at a
//                time on contiguous lanes, two stages per pass where two are left;
//   stage P      (span 1, no twiddles) writes the results back to the caller's data in
//                natural order: position 4g+q of the digit-reversed result is bin
//                q N/4 + rev(g), so the reordering costs no extra pass.
// The inverse runs the forward transform on the conjugate and conjugates and scales on
// the way out.
//
// A stage with span S uses W = e^(-j 2pi/(4S)) whatever N is, so one table per span
// serves every size.

#include "dsp/Fft.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <stdexcept>

#include "dsp/TargetClones.h"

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

// The vector helpers below are all inlined and never cross this file, so the calling
// convention for returning 32-byte vectors on the baseline target does not matter.
#pragma GCC diagnostic ignored "-Wpsabi"

// Four doubles processed as one; on the baseline x86-64 target the compiler lowers it to
// pairs of SSE2 operations.
using v4d = double __attribute__((vector_size(32)));

#define KV_ALWAYS_INLINE inline __attribute__((always_inline))

KV_ALWAYS_INLINE v4d load4(const double* p) {
    v4d v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

KV_ALWAYS_INLINE void store4(double* p, const v4d& v) { std::memcpy(p, &v, sizeof v); }

// The radix-4 butterfly on four lanes at once: a..d in, a'..d' (before the twiddles) out.
struct Quad {
    v4d r0, i0, r1, i1, r2, i2, r3, i3;
};

KV_ALWAYS_INLINE Quad butterfly(const v4d& ar, const v4d& ai, const v4d& br, const v4d& bi,
                                const v4d& cr, const v4d& ci, const v4d& dr, const v4d& di) {
    const v4d apcr = ar + cr, apci = ai + ci, amcr = ar - cr, amci = ai - ci;
    const v4d bpdr = br + dr, bpdi = bi + di, bmdr = br - dr, bmdi = bi - di;
    return {apcr + bpdr, apci + bpdi,  // a + b + c + d
            amcr + bmdi, amci - bmdr,  // (a - c) - j (b - d)
            apcr - bpdr, apci - bpdi,  // (a + c) - (b + d)
            amcr - bmdi, amci + bmdr}; // (a - c) + j (b - d)
}

// x w (complex product).
KV_ALWAYS_INLINE void rotate(const v4d& xr, const v4d& xi, const v4d& cr, const v4d& ci, v4d& yr,
                             v4d& yi) {
    yr = xr * cr - xi * ci;
    yi = xr * ci + xi * cr;
}

// Stores x w (complex product) into re/im at index j, w from the twiddle parts.
KV_ALWAYS_INLINE void storeRotated(double* re, double* im, int j, const v4d& xr, const v4d& xi,
                                   const double* wr, const double* wi) {
    v4d yr, yi;
    rotate(xr, xi, load4(wr + j), load4(wi + j), yr, yi);
    store4(re + j, yr);
    store4(im + j, yi);
}

KV_ALWAYS_INLINE void storeStage(double* re, double* im, int j, int span, const Quad& q,
                                 const SpanTwiddles& t) {
    store4(re + j, q.r0);
    store4(im + j, q.i0);
    storeRotated(re + span, im + span, j, q.r1, q.i1, t.w1r, t.w1i);
    storeRotated(re + 2 * span, im + 2 * span, j, q.r2, q.i2, t.w2r, t.w2i);
    storeRotated(re + 3 * span, im + 3 * span, j, q.r3, q.i3, t.w3r, t.w3i);
}

// Real and imaginary parts of in[j .. j+3], the imaginary one times conj.
KV_ALWAYS_INLINE void loadSplit(const ComplexD* in, int j, const v4d& conj, v4d& re, v4d& im) {
    const v4d lo = load4(&in[j].re), hi = load4(&in[j + 2].re);
    re = __builtin_shufflevector(lo, hi, 0, 2, 4, 6);
    im = conj * __builtin_shufflevector(lo, hi, 1, 3, 5, 7);
}

// Stage 1 (span N/4): reads the interleaved data, writes the split arrays. conjugate is
// -1 for the inverse transform, else 1.
KV_DSP_CLONES
void firstStage(const ComplexD* in, double* re, double* im, int span, const SpanTwiddles& t,
                double conjugate) {
    const v4d ones = {1.0, 1.0, 1.0, 1.0};
    const v4d c = ones * conjugate;
    for (int j = 0; j < span; j += 4) {
        v4d ar, ai, br, bi, cr, ci, dr, di;
        loadSplit(in, j, c, ar, ai);
        loadSplit(in, j + span, c, br, bi);
        loadSplit(in, j + 2 * span, c, cr, ci);
        loadSplit(in, j + 3 * span, c, dr, di);
        storeStage(re, im, j, span, butterfly(ar, ai, br, bi, cr, ci, dr, di), t);
    }
}

// Stage 1 of the forward transform when the upper half of the input is zero: c = d = 0
// in every butterfly, so only a and b are read and the sums with c and d drop out.
KV_DSP_CLONES
void firstStageHalfZero(const ComplexD* in, double* re, double* im, int span,
                        const SpanTwiddles& t) {
    const v4d ones = {1.0, 1.0, 1.0, 1.0};
    for (int j = 0; j < span; j += 4) {
        v4d ar, ai, br, bi;
        loadSplit(in, j, ones, ar, ai);
        loadSplit(in, j + span, ones, br, bi);
        const Quad q = {ar + br, ai + bi, ar + bi, ai - br, ar - br, ai - bi, ar - bi, ai + br};
        storeStage(re, im, j, span, q, t);
    }
}

// A middle stage (span 4 .. N/16), every group in place in the split arrays.
KV_DSP_CLONES
void middleStage(double* re, double* im, int n, int span, const SpanTwiddles& t) {
    for (int base = 0; base < n; base += 4 * span) {
        double* r = re + base;
        double* i = im + base;
        for (int j = 0; j < span; j += 4) {
            const Quad q = butterfly(load4(r + j), load4(i + j), load4(r + span + j),
                                     load4(i + span + j), load4(r + 2 * span + j),
                                     load4(i + 2 * span + j), load4(r + 3 * span + j),
                                     load4(i + 3 * span + j));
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
KV_DSP_CLONES
void middleStagePair(double* re, double* im, int n, int span, const SpanTwiddles& t1,
                     const SpanTwiddles& t2) {
    const int quarter = span / 4;
    for (int base = 0; base < n; base += 4 * span) {
        double* r = re + base;
        double* i = im + base;
        for (int j = 0; j < quarter; j += 4) {
            v4d xr[4][4], xi[4][4];
            for (int t = 0; t < 4; ++t) {
                const int k = j + t * quarter;
                const Quad q = butterfly(load4(r + k), load4(i + k), load4(r + span + k),
                                         load4(i + span + k), load4(r + 2 * span + k),
                                         load4(i + 2 * span + k), load4(r + 3 * span + k),
                                         load4(i + 3 * span + k));
                xr[t][0] = q.r0;
                xi[t][0] = q.i0;
                rotate(q.r1, q.i1, load4(t1.w1r + k), load4(t1.w1i + k), xr[t][1], xi[t][1]);
                rotate(q.r2, q.i2, load4(t1.w2r + k), load4(t1.w2i + k), xr[t][2], xi[t][2]);
                rotate(q.r3, q.i3, load4(t1.w3r + k), load4(t1.w3i + k), xr[t][3], xi[t][3]);
            }
            for (int u = 0; u < 4; ++u) {
                const Quad q = butterfly(xr[0][u], xi[0][u], xr[1][u], xi[1][u], xr[2][u],
                                         xi[2][u], xr[3][u], xi[3][u]);
                storeStage(r + u * span, i + u * span, j, quarter, q, t2);
            }
        }
    }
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

// Writes four complex values, real parts xr and imaginary parts xi, to out[0..3].
KV_ALWAYS_INLINE void storeInterleaved(ComplexD* out, const v4d& xr, const v4d& xi) {
    store4(&out[0].re, __builtin_shufflevector(xr, xi, 0, 4, 1, 5));
    store4(&out[2].re, __builtin_shufflevector(xr, xi, 2, 6, 3, 7));
}

// The span-1 butterflies of bins r..r+3 of each quarter (see lastStage).
KV_ALWAYS_INLINE Quad lastButterflies(const double* re, const double* im, int r,
                                      const uint16_t* reverse) {
    const int g0 = 4 * reverse[r], g1 = 4 * reverse[r + 1];
    const int g2 = 4 * reverse[r + 2], g3 = 4 * reverse[r + 3];
    v4d ar = load4(re + g0), br = load4(re + g1), cr = load4(re + g2), dr = load4(re + g3);
    v4d ai = load4(im + g0), bi = load4(im + g1), ci = load4(im + g2), di = load4(im + g3);
    transpose4(ar, br, cr, dr);
    transpose4(ai, bi, ci, di);
    return butterfly(ar, ai, br, bi, cr, ci, dr, di);
}

// The span-1 stage: bin q N/4 + r comes from element q of group rev(r). Four bins r..r+3
// at a time: their four groups are loaded as rows and transposed, so the butterflies run
// across lanes. The inverse conjugates and scales here (reScale 1/N, imScale -1/N).
KV_DSP_CLONES
void lastStage(const double* re, const double* im, ComplexD* out, int n, const uint16_t* reverse,
               double reScale, double imScale) {
    const int quarter = n / 4;
    const v4d ones = {1.0, 1.0, 1.0, 1.0};
    const v4d rs = ones * reScale, is = ones * imScale;
    int r = 0;
    for (; r + 4 <= quarter; r += 4) {
        const Quad q = lastButterflies(re, im, r, reverse);
        storeInterleaved(out + r, rs * q.r0, is * q.i0);
        storeInterleaved(out + r + quarter, rs * q.r1, is * q.i1);
        storeInterleaved(out + r + 2 * quarter, rs * q.r2, is * q.i2);
        storeInterleaved(out + r + 3 * quarter, rs * q.r3, is * q.i3);
    }
    for (; r < quarter; ++r) { // N = 4: one group
        const int g = 4 * reverse[r];
        const double ar = re[g], ai = im[g], br = re[g + 1], bi = im[g + 1];
        const double cr = re[g + 2], ci = im[g + 2], dr = re[g + 3], di = im[g + 3];
        const double apcr = ar + cr, apci = ai + ci, amcr = ar - cr, amci = ai - ci;
        const double bpdr = br + dr, bpdi = bi + di, bmdr = br - dr, bmdi = bi - di;
        out[r] = {reScale * (apcr + bpdr), imScale * (apci + bpdi)};
        out[r + quarter] = {reScale * (amcr + bmdi), imScale * (amci - bmdr)};
        out[r + 2 * quarter] = {reScale * (apcr - bpdr), imScale * (apci - bpdi)};
        out[r + 3 * quarter] = {reScale * (amcr - bmdi), imScale * (amci + bmdr)};
    }
}

// Z[k] = E[k] + W^k O[k] and Z[k + Q] = E[k] - W^k O[k] for k < Q (the last radix-2 step
// of a transform of 2Q points from the ones of its even and odd points), W from the
// twiddle parts; Z split into zr and zi.
KV_DSP_CLONES
void combineHalves(const ComplexD* e, const ComplexD* o, int quarter, const double* wr,
                   const double* wi, double* zr, double* zi) {
    const v4d ones = {1.0, 1.0, 1.0, 1.0};
    for (int k = 0; k < quarter; k += 4) {
        v4d er, ei, xr, xi, tr, ti;
        loadSplit(e, k, ones, er, ei);
        loadSplit(o, k, ones, xr, xi);
        rotate(xr, xi, load4(wr + k), load4(wi + k), tr, ti);
        store4(zr + k, er + tr);
        store4(zi + k, ei + ti);
        store4(zr + quarter + k, er - tr);
        store4(zi + quarter + k, ei - ti);
    }
}

KV_ALWAYS_INLINE v4d reversed(const v4d& v) { return __builtin_shufflevector(v, v, 3, 2, 1, 0); }

// The split step of the real transform of N = 2H points: Z (H points) is
// the transform of z[m] = x[2m] + j x[2m+1]. With A = Z[k], B = conj Z[H - k]:
//   Xe = (A + B)/2 and Xo = -j (A - B)/2, the transforms of the even and odd x;
//   X[k] = Xe + W^k Xo, X[k + H] = Xe - W^k Xo, X[N - k] = conj X[k],
//   X[H - k] = conj X[k + H]
// for k = 1 .. N/4 (four at a time), W^k from wr, wi; bins 0 and H are set apart.
KV_DSP_CLONES
void splitReal(const double* zr, const double* zi, int n, const double* wr, const double* wi,
               ComplexD* out) {
    const int half = n / 2, quarter = n / 4;
    const v4d halves = {0.5, 0.5, 0.5, 0.5};
    for (int k = 1; k <= quarter; k += 4) {
        const v4d ar = load4(zr + k), ai = load4(zi + k);
        const v4d br = reversed(load4(zr + half - k - 3)), bi = reversed(load4(zi + half - k - 3));
        const v4d er = halves * (ar + br), ei = halves * (ai - bi);
        const v4d or_ = halves * (ai + bi), oi = halves * (br - ar);
        v4d tr, ti;
        rotate(or_, oi, load4(wr + k), load4(wi + k), tr, ti);
        const v4d lr = er + tr, li = ei + ti; // X[k]
        const v4d ur = er - tr, ui = ei - ti; // X[k + H]
        storeInterleaved(out + k, lr, li);
        storeInterleaved(out + k + half, ur, ui);
        storeInterleaved(out + n - k - 3, reversed(lr), -reversed(li));
        storeInterleaved(out + half - k - 3, reversed(ur), -reversed(ui));
    }
    out[0] = {zr[0] + zi[0], 0.0};
    out[half] = {zr[0] - zi[0], 0.0};
}

// Stages 2 .. power - 1 in the split arrays.
void middleStages(double* re, double* im, int power, const Tables& t) {
    const int n = 1 << (2 * power);
    int level = power - 2;
    for (; level >= 2; level -= 2)
        middleStagePair(re, im, n, 1 << (2 * level), t.span(level), t.span(level - 1));
    if (level == 1)
        middleStage(re, im, n, 4, t.span(1));
}

// x + tail[0..3] as four complex values, real parts xr and imaginary parts xi, to
// out[0..3].
KV_ALWAYS_INLINE void storeInterleavedSum(ComplexD* out, const ComplexD* tail, const v4d& xr,
                                          const v4d& xi) {
    store4(&out[0].re, __builtin_shufflevector(xr, xi, 0, 4, 1, 5) + load4(&tail[0].re));
    store4(&out[2].re, __builtin_shufflevector(xr, xi, 2, 6, 3, 7) + load4(&tail[2].re));
}

// lastStage of the inverse transform with the overlap-add: bins of the first half go to
// y plus the old tail, bins of the second half become the new tail. Bins r and r + N/2
// come out of the same iteration, so every tail value is read before it is replaced.
KV_DSP_CLONES
void lastStageOverlapAdd(const double* re, const double* im, ComplexD* tail, ComplexD* y, int n,
                         const uint16_t* reverse) {
    const int quarter = n / 4;
    const v4d ones = {1.0, 1.0, 1.0, 1.0};
    const v4d rs = ones * (1.0 / n), is = ones * (-1.0 / n);
    for (int r = 0; r < quarter; r += 4) {
        const Quad q = lastButterflies(re, im, r, reverse);
        storeInterleavedSum(y + r, tail + r, rs * q.r0, is * q.i0);
        storeInterleavedSum(y + r + quarter, tail + r + quarter, rs * q.r1, is * q.i1);
        storeInterleaved(tail + r, rs * q.r2, is * q.i2);
        storeInterleaved(tail + r + quarter, rs * q.r3, is * q.i3);
    }
}

} // namespace

void inverseFftOverlapAdd(int power, const ComplexD* spectrum, ComplexD* tail, ComplexD* y) {
    if (power < 2 || power > kMaxPower)
        throw std::invalid_argument("inverseFftOverlapAdd: power must be 2..6");
    const Tables& t = tables();
    const int n = 1 << (2 * power);
    alignas(64) double re[kMaxN];
    alignas(64) double im[kMaxN];
    firstStage(spectrum, re, im, n / 4, t.span(power - 1), -1.0);
    middleStages(re, im, power, t);
    lastStageOverlapAdd(re, im, tail, y, n, t.reverse(power));
}

void realFft(int power, const double* x, ComplexD* out) {
    if (power < 2 || power > kMaxPower)
        throw std::invalid_argument("realFft: power must be 2..6");
    const Tables& t = tables();
    const int quarter = 1 << (2 * power - 2);

    // z[m] = x[2m] + j x[2m+1], its even points into e and its odd ones into o.
    alignas(64) ComplexD e[kMaxN / 4];
    alignas(64) ComplexD o[kMaxN / 4];
    for (int m = 0; m < quarter; ++m) {
        e[m] = {x[4 * m], x[4 * m + 1]};
        o[m] = {x[4 * m + 2], x[4 * m + 3]};
    }
    fft(power - 1, 0, e);
    fft(power - 1, 0, o);

    // Span N/4 at level power - 1: its second twiddles are W_N^(2k) = W_H^k, k < N/4.
    const SpanTwiddles& w = t.span(power - 1);
    alignas(64) double zr[kMaxN / 2];
    alignas(64) double zi[kMaxN / 2];
    combineHalves(e, o, quarter, w.w2r, w.w2i, zr, zi);
    splitReal(zr, zi, 4 * quarter, t.splitRe(power), t.splitIm(power), out);
}

void fftZeroPadded(int power, ComplexD* data) {
    if (power < 1 || power > kMaxPower)
        throw std::invalid_argument("fft: power must be 1..6");
    const int n = 1 << (2 * power);
    if (power == 1) {
        data[2] = data[3] = {0.0, 0.0};
        fft(power, 0, data);
        return;
    }
    const Tables& t = tables();
    alignas(64) double re[kMaxN];
    alignas(64) double im[kMaxN];
    firstStageHalfZero(data, re, im, n / 4, t.span(power - 1));
    middleStages(re, im, power, t);
    lastStage(re, im, data, n, t.reverse(power), 1.0, 1.0);
}

void fft(int power, int inverse, ComplexD* data) {
    if (power < 1 || power > kMaxPower)
        throw std::invalid_argument("fft: power must be 1..6");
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
        firstStage(data, re, im, n / 4, t.span(power - 1), conj);
        middleStages(re, im, power, t);
    }
    const double reScale = inverse ? 1.0 / n : 1.0;
    const double imScale = inverse ? -1.0 / n : 1.0;
    lastStage(re, im, data, n, t.reverse(power), reScale, imScale);
}

} // namespace kv
