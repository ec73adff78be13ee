#pragma once
// Removal of a running DC estimate: x[n] -= d; d <- d c + x[n] k with c = 1 - k, on
// every `stride`-th value of a block (stride 2: one part of interleaved complex values).
//
// The update is taken four samples at a time: d[n+j] = c^j d[n] + (the inputs since n,
// weighted), so the chain from one group's estimate to the next is one multiply-add per
// four samples and the rest runs beside it. The grouped form rounds a few times at the
// scale of the estimate, which forgets its past with a time constant of 1/k samples: it
// stays within a few ulp of the sample by sample estimate.

namespace kv {

template <int Stride>
inline double removeRunningDc(double* x, int count, double estimate, double k) {
    const double c = 1.0 - k, c2 = c * c, c3 = c2 * c, c4 = c2 * c2;
    double d = estimate;
    int n = 0;
    for (; n + 4 <= count; n += 4) {
        double* p = x + Stride * n;
        const double x0 = p[0], x1 = p[Stride], x2 = p[2 * Stride], x3 = p[3 * Stride];
        const double k0 = x0 * k, k1 = x1 * k, k2 = x2 * k, k3 = x3 * k;
        const double s2 = k0 * c + k1, s3 = k0 * c2 + k1 * c + k2;
        const double s4 = (k0 * c3 + k1 * c2) + (k2 * c + k3);
        p[0] = x0 - d;
        p[Stride] = x1 - (d * c + k0);
        p[2 * Stride] = x2 - (d * c2 + s2);
        p[3 * Stride] = x3 - (d * c3 + s3);
        d = d * c4 + s4;
    }
    for (; n < count; ++n) { // a block that is not a multiple of four
        const double v = x[Stride * n];
        x[Stride * n] = v - d;
        d = d * c + v * k;
    }
    return d;
}

} // namespace kv
