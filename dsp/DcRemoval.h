#pragma once
// Removal of a running DC estimate: x[n] -= d; d <- d c + x[n] k with c = 1 - k, on
// every `stride`-th value of a block (stride 2: one part of interleaved complex values).
// Two signals with estimates of their own (I and Q, or two output channels) go through
// one loop, and the chain from one estimate to the next spans several samples:
//
//  - Complex values, four samples at a time with I and Q as the two lanes of a vector:
//    d[n+j] = c^j d[n] + (the inputs since n, weighted), one multiply-add per four
//    samples on the chain and the rest beside it.
//  - Two separate blocks, eight samples of each at a time on one vector: with the run's
//    weighted input sums s_i = sum over j <= i of c^(i-j) k x_j (a scan in three steps
//    of doubling reach), d_i = c^i d + s_(i-1), x_i - d_i out, and d <- c^8 d + s_7.
//
// The grouped forms round a few times at the scale of the estimate, which forgets its
// past with a time constant of 1/k samples: they stay within a few ulp of the sample by
// sample estimate.

#include <cstring>

#include "dsp/ComplexD.h"
#include "dsp/simd/Vector.h"

namespace kv {

namespace dc_detail {

using simd::v2d;
using simd::v8d;

// One group of four values of each lane: x0..x3 in, the DC-free values out, d carried.
template <class V>
KV_ALWAYS_INLINE void group4(V& x0, V& x1, V& x2, V& x3, V& d, double k,
                                                  double c, double c2, double c3, double c4) {
    const V k0 = x0 * k, k1 = x1 * k, k2 = x2 * k, k3 = x3 * k;
    const V s2 = k0 * c + k1, s3 = k0 * c2 + k1 * c + k2;
    const V s4 = (k0 * c3 + k1 * c2) + (k2 * c + k3);
    x0 = x0 - d;
    x1 = x1 - (d * c + k0);
    x2 = x2 - (d * c2 + s2);
    x3 = x3 - (d * c3 + s3);
    d = d * c4 + s4;
}

// The weights of a run: c^i in lane i, and c, c^2, c^4, c^8 in every lane.
struct RunWeights {
    v8d powers, c1, c2, c4, c8;
    double k;
};

KV_ALWAYS_INLINE void runWeights(double k, RunWeights& w) {
    const double c = 1.0 - k;
    double p = 1.0;
    for (int i = 0; i < 8; ++i, p *= c)
        w.powers[i] = p;
    w.c1 = v8d{} + c;
    w.c2 = w.c1 * c;
    w.c4 = w.c2 * w.c2;
    w.c8 = w.c4 * w.c4;
    w.k = k;
}

// One run of eight values x of one signal, the DC-free values in their place; d (the
// same in every lane) carried to the next run. (Vectors go by reference only: passed or
// returned by value, 64-byte vectors change the calling convention between targets.)
KV_ALWAYS_INLINE void removeFromRun(v8d& x, v8d& d, const RunWeights& w) {
    const v8d zero = {};
    v8d s = x * w.k; // then lane i adds lane i - 1, i - 2, i - 4 weighted (zeros below 0)
    s += w.c1 * __builtin_shufflevector(zero, s, 0, 8, 9, 10, 11, 12, 13, 14);
    s += w.c2 * __builtin_shufflevector(zero, s, 0, 1, 8, 9, 10, 11, 12, 13);
    s += w.c4 * __builtin_shufflevector(zero, s, 0, 1, 2, 3, 8, 9, 10, 11);
    const v8d before = __builtin_shufflevector(zero, s, 0, 8, 9, 10, 11, 12, 13, 14);
    x -= w.powers * d + before;
    d = w.c8 * d + __builtin_shufflevector(s, s, 7, 7, 7, 7, 7, 7, 7, 7);
}

} // namespace dc_detail

// One signal sample by sample: the values of a block that do not fill a run.
template <int Stride>
inline double removeRunningDc(double* x, int count, double estimate, double k) {
    const double c = 1.0 - k;
    double d = estimate;
    for (int n = 0; n < count; ++n) {
        const double v = x[Stride * n];
        x[Stride * n] = v - d;
        d = d * c + v * k;
    }
    return d;
}

// The real parts of x with the estimate dRe, the imaginary parts with dIm.
inline void removeRunningDcComplex(ComplexD* x, int count, double& dRe, double& dIm, double k) {
    using dc_detail::v2d;
    const double c = 1.0 - k, c2 = c * c, c3 = c2 * c, c4 = c2 * c2;
    v2d d = {dRe, dIm};
    int n = 0;
    for (; n + 4 <= count; n += 4) {
        // One vector per value, loaded and stored one at a time: four small stores read
        // back as one wide load would wait for the stores to drain.
        v2d v0, v1, v2, v3;
        std::memcpy(&v0, x + n, sizeof v0);
        std::memcpy(&v1, x + n + 1, sizeof v1);
        std::memcpy(&v2, x + n + 2, sizeof v2);
        std::memcpy(&v3, x + n + 3, sizeof v3);
        dc_detail::group4(v0, v1, v2, v3, d, k, c, c2, c3, c4);
        std::memcpy(x + n, &v0, sizeof v0);
        std::memcpy(x + n + 1, &v1, sizeof v1);
        std::memcpy(x + n + 2, &v2, sizeof v2);
        std::memcpy(x + n + 3, &v3, sizeof v3);
    }
    dRe = d[0];
    dIm = d[1];
    if (n < count) {
        dRe = removeRunningDc<2>(&x[n].re, count - n, dRe, k);
        dIm = removeRunningDc<2>(&x[n].im, count - n, dIm, k);
    }
}

// x with the estimate dx, y with dy. Always inline: its callers are built for each
// processor (dsp/simd/Dispatch.h), and the runs need the wide instructions of the one that runs.
KV_ALWAYS_INLINE void removeRunningDcTwo(double* x, double* y, int count, double& dx, double& dy, double k) {
    using namespace dc_detail;
    RunWeights w;
    runWeights(k, w);
    v8d ex = v8d{} + dx, ey = v8d{} + dy;
    int n = 0;
    for (; n + 8 <= count; n += 8) {
        v8d a, b;
        std::memcpy(&a, x + n, sizeof a);
        std::memcpy(&b, y + n, sizeof b);
        removeFromRun(a, ex, w);
        removeFromRun(b, ey, w);
        std::memcpy(x + n, &a, sizeof a);
        std::memcpy(y + n, &b, sizeof b);
    }
    dx = ex[0];
    dy = ey[0];
    if (n < count) {
        dx = removeRunningDc<1>(x + n, count - n, dx, k);
        dy = removeRunningDc<1>(y + n, count - n, dy, k);
    }
}

} // namespace kv
