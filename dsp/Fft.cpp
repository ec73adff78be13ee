// Radix-4 decimation in frequency on split real/imaginary arrays, with the twiddle
// factors of every stage taken from tables built once per process.
//
// Layout of one call on N = 4^P points:
//   stage 1      reads the interleaved caller data and writes the split scratch arrays
//                (the load and the first butterflies in one pass);
//   stages 2..P-1 run in the scratch arrays, span N/16 down to 4, with contiguous inner
//                loops the compiler vectorises;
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
#include <numbers>
#include <stdexcept>

// On x86-64 the butterfly loops are built twice, for AVX2 with FMA and for the baseline,
// and the loader picks the one the processor runs.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define KV_FFT_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define KV_FFT_CLONES
#endif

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

private:
    // 6 parts for each span 4 + 16 + 64 + 256 + 1024 = 1364 entries.
    alignas(64) double storage_[6 * 1364];
    SpanTwiddles spans_[kMaxPower] = {};
    uint16_t reverse_[kMaxPower + 1][kMaxN / 4] = {};
};

const Tables& tables() {
    static const Tables instance;
    return instance;
}

// One radix-4 butterfly group of span `span` between split arrays. conj negates the
// imaginary input (the inverse transform).
KV_FFT_CLONES
void firstStage(const ComplexD* __restrict in, double* __restrict re, double* __restrict im,
                int span, const SpanTwiddles& t, double conj) {
#pragma GCC ivdep
    for (int j = 0; j < span; ++j) {
        const double ar = in[j].re, ai = conj * in[j].im;
        const double br = in[j + span].re, bi = conj * in[j + span].im;
        const double cr = in[j + 2 * span].re, ci = conj * in[j + 2 * span].im;
        const double dr = in[j + 3 * span].re, di = conj * in[j + 3 * span].im;
        const double apcr = ar + cr, apci = ai + ci, amcr = ar - cr, amci = ai - ci;
        const double bpdr = br + dr, bpdi = bi + di, bmdr = br - dr, bmdi = bi - di;
        re[j] = apcr + bpdr;
        im[j] = apci + bpdi;
        const double xr = amcr + bmdi, xi = amci - bmdr; // (a - c) - j (b - d)
        re[j + span] = xr * t.w1r[j] - xi * t.w1i[j];
        im[j + span] = xr * t.w1i[j] + xi * t.w1r[j];
        const double yr = apcr - bpdr, yi = apci - bpdi; // (a + c) - (b + d)
        re[j + 2 * span] = yr * t.w2r[j] - yi * t.w2i[j];
        im[j + 2 * span] = yr * t.w2i[j] + yi * t.w2r[j];
        const double zr = amcr - bmdi, zi = amci + bmdr; // (a - c) + j (b - d)
        re[j + 3 * span] = zr * t.w3r[j] - zi * t.w3i[j];
        im[j + 3 * span] = zr * t.w3i[j] + zi * t.w3r[j];
    }
}

// All groups of one middle stage, in place in the split arrays.
KV_FFT_CLONES
void middleStage(double* __restrict re, double* __restrict im, int n, int span,
                 const SpanTwiddles& t) {
    for (int base = 0; base < n; base += 4 * span) {
        double* __restrict r0 = re + base;
        double* __restrict i0 = im + base;
        double* __restrict r1 = r0 + span;
        double* __restrict i1 = i0 + span;
        double* __restrict r2 = r1 + span;
        double* __restrict i2 = i1 + span;
        double* __restrict r3 = r2 + span;
        double* __restrict i3 = i2 + span;
#pragma GCC ivdep
        for (int j = 0; j < span; ++j) {
            const double apcr = r0[j] + r2[j], apci = i0[j] + i2[j];
            const double amcr = r0[j] - r2[j], amci = i0[j] - i2[j];
            const double bpdr = r1[j] + r3[j], bpdi = i1[j] + i3[j];
            const double bmdr = r1[j] - r3[j], bmdi = i1[j] - i3[j];
            r0[j] = apcr + bpdr;
            i0[j] = apci + bpdi;
            const double xr = amcr + bmdi, xi = amci - bmdr;
            r1[j] = xr * t.w1r[j] - xi * t.w1i[j];
            i1[j] = xr * t.w1i[j] + xi * t.w1r[j];
            const double yr = apcr - bpdr, yi = apci - bpdi;
            r2[j] = yr * t.w2r[j] - yi * t.w2i[j];
            i2[j] = yr * t.w2i[j] + yi * t.w2r[j];
            const double zr = amcr - bmdi, zi = amci + bmdr;
            r3[j] = zr * t.w3r[j] - zi * t.w3i[j];
            i3[j] = zr * t.w3i[j] + zi * t.w3r[j];
        }
    }
}

// The span-1 stage, writing bin q N/4 + r from group rev(r). The inverse conjugates and
// scales here: imScale = -1/N, reScale = 1/N.
KV_FFT_CLONES
void lastStage(const double* __restrict re, const double* __restrict im,
               ComplexD* __restrict out, int n, const uint16_t* reverse, double reScale,
               double imScale) {
    const int quarter = n / 4;
    for (int r = 0; r < quarter; ++r) {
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

} // namespace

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
        for (int level = power - 2; level >= 1; --level)
            middleStage(re, im, n, 1 << (2 * level), t.span(level));
    }
    const double reScale = inverse ? 1.0 / n : 1.0;
    const double imScale = inverse ? -1.0 / n : 1.0;
    lastStage(re, im, data, n, t.reverse(power), reScale, imScale);
}

} // namespace kv
