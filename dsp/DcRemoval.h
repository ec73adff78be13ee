#pragma once
// Removal of a running DC estimate: x[n] -= d; d <- d c + x[n] k with c = 1 - k, on
// every `stride`-th value of a block (stride 2: one part of interleaved complex values).
// Two signals with estimates of their own (I and Q, or two output channels) go through
// one loop. The estimates are the first-order recursion d_(n+1) = c d_n + k x_n, eight
// samples at a time (dsp/Recursion.h): in a run, the estimate before sample i is the
// estimate after sample i - 1, so x_i - d_i is the run of estimates moved up by one lane,
// and the estimate before the run in lane 0.
//
// The grouped form rounds a few times at the scale of the estimate, which forgets its
// past with a time constant of 1/k samples: it stays within a few ulp of the sample by
// sample estimate.

#include <cstring>

#include "dsp/ComplexD.h"
#include "dsp/Recursion.h"
#include "dsp/simd/Vector.h"

namespace kv {

namespace dc_detail {

using simd::v8d;

// One run of eight values x of one signal, the DC-free values in their place; d (the
// same in every lane) carried to the next run. (Vectors go by reference only: passed or
// returned by value, 64-byte vectors change the calling convention between targets.)
KV_ALWAYS_INLINE void removeFromRun(v8d& x, v8d& d, double k) {
    v8d after = x * k, factors = simd::splat<v8d>(1.0 - k);
    scanRun(after, factors);
    after += factors * d;  // the estimate after each sample
    x -= __builtin_shufflevector(d, after, 0, 8, 9, 10, 11, 12, 13, 14);
    d = simd::broadcast<7>(after);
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

// The real parts of x with the estimate dRe, the imaginary parts with dIm: eight values
// at a time, parted into a run of real and a run of imaginary parts.
KV_ALWAYS_INLINE void removeRunningDcComplex(ComplexD* x, int count, double& dRe, double& dIm, double k) {
    using dc_detail::v8d;
    v8d eRe = simd::splat<v8d>(dRe), eIm = simd::splat<v8d>(dIm);
    int n = 0;
    for (; n + 8 <= count; n += 8) {
        const v8d lo = simd::load<v8d>(&x[n].re), hi = simd::load<v8d>(&x[n + 4].re);
        v8d re = __builtin_shufflevector(lo, hi, 0, 2, 4, 6, 8, 10, 12, 14);
        v8d im = __builtin_shufflevector(lo, hi, 1, 3, 5, 7, 9, 11, 13, 15);
        dc_detail::removeFromRun(re, eRe, k);
        dc_detail::removeFromRun(im, eIm, k);
        simd::store(&x[n].re, __builtin_shufflevector(re, im, 0, 8, 1, 9, 2, 10, 3, 11));
        simd::store(&x[n + 4].re, __builtin_shufflevector(re, im, 4, 12, 5, 13, 6, 14, 7, 15));
    }
    dRe = eRe[0];
    dIm = eIm[0];
    if (n < count) {
        dRe = removeRunningDc<2>(&x[n].re, count - n, dRe, k);
        dIm = removeRunningDc<2>(&x[n].im, count - n, dIm, k);
    }
}

// x with the estimate dx, y with dy. Always inline: its callers are built for each
// processor (dsp/simd/Dispatch.h), and the runs need the wide instructions of the one that runs.
KV_ALWAYS_INLINE void removeRunningDcTwo(double* x, double* y, int count, double& dx, double& dy, double k) {
    using dc_detail::v8d;
    v8d ex = simd::splat<v8d>(dx), ey = simd::splat<v8d>(dy);
    int n = 0;
    for (; n + 8 <= count; n += 8) {
        v8d a, b;
        std::memcpy(&a, x + n, sizeof a);
        std::memcpy(&b, y + n, sizeof b);
        dc_detail::removeFromRun(a, ex, k);
        dc_detail::removeFromRun(b, ey, k);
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
