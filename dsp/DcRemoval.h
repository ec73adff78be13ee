#pragma once
// Removal of a running DC estimate: x[n] -= d; d <- d c + x[n] k with c = 1 - k, on
// every `stride`-th value of a block (stride 2: one part of interleaved complex values).
//
// The update is taken four samples at a time: d[n+j] = c^j d[n] + (the inputs since n,
// weighted), so the chain from one group's estimate to the next is one multiply-add per
// four samples and the rest runs beside it. The grouped form rounds a few times at the
// scale of the estimate, which forgets its past with a time constant of 1/k samples: it
// stays within a few ulp of the sample by sample estimate.
//
// Two signals with estimates of their own (I and Q, or two output channels) go through
// one loop as the two lanes of a vector: each lane does the arithmetic of the one-signal
// form, value for value, in half the instructions and with the two chains side by side.

#include <cstring>

#include "dsp/ComplexD.h"

namespace kv {

namespace dc_detail {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
using v2d = double __attribute__((vector_size(16)));

// One group of four values of each lane: x0..x3 in, the DC-free values out, d carried.
template <class V>
inline __attribute__((always_inline)) void group4(V& x0, V& x1, V& x2, V& x3, V& d, double k,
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
#pragma GCC diagnostic pop

} // namespace dc_detail

template <int Stride>
inline double removeRunningDc(double* x, int count, double estimate, double k) {
    const double c = 1.0 - k, c2 = c * c, c3 = c2 * c, c4 = c2 * c2;
    double d = estimate;
    int n = 0;
    for (; n + 4 <= count; n += 4) {
        double* p = x + Stride * n;
        double x0 = p[0], x1 = p[Stride], x2 = p[2 * Stride], x3 = p[3 * Stride];
        dc_detail::group4(x0, x1, x2, x3, d, k, c, c2, c3, c4);
        p[0] = x0;
        p[Stride] = x1;
        p[2 * Stride] = x2;
        p[3 * Stride] = x3;
    }
    for (; n < count; ++n) { // a block that is not a multiple of four
        const double v = x[Stride * n];
        x[Stride * n] = v - d;
        d = d * c + v * k;
    }
    return d;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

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

// x with the estimate dx, y with dy.
inline void removeRunningDcTwo(double* x, double* y, int count, double& dx, double& dy, double k) {
    using dc_detail::v2d;
    const double c = 1.0 - k, c2 = c * c, c3 = c2 * c, c4 = c2 * c2;
    v2d d = {dx, dy};
    int n = 0;
    for (; n + 4 <= count; n += 4) {
        v2d v0 = {x[n], y[n]}, v1 = {x[n + 1], y[n + 1]};
        v2d v2 = {x[n + 2], y[n + 2]}, v3 = {x[n + 3], y[n + 3]};
        dc_detail::group4(v0, v1, v2, v3, d, k, c, c2, c3, c4);
        x[n] = v0[0], x[n + 1] = v1[0], x[n + 2] = v2[0], x[n + 3] = v3[0];
        y[n] = v0[1], y[n + 1] = v1[1], y[n + 2] = v2[1], y[n + 3] = v3[1];
    }
    dx = d[0];
    dy = d[1];
    if (n < count) {
        dx = removeRunningDc<1>(x + n, count - n, dx, k);
        dy = removeRunningDc<1>(y + n, count - n, dy, k);
    }
}

#pragma GCC diagnostic pop

} // namespace kv
