#pragma once
// The first-order linear recursion y_n = a_n y_(n-1) + e_n, eight values at a time: the one
// block-parallel form of it, shared by the DC removals (input and output), the C-QUAM
// stereo correction, the sync detector's frequency accumulator and (with a pair of values
// for y and 2x2 matrices for a, below) the second-order sections of the output filter.
//
// Within a run of eight, y_i = A_i y + E_i, with y the value before the run, A_i the
// product a_0 ... a_i and E_i the run's response to its own inputs (the recursion from 0).
// A and E come from a scan in three steps of doubling reach: lane i takes in lane i - 1,
// then i - 2, then i - 4, each time as (A, E)_i <- (A_i A_(i-d), A_i E_(i-d) + E_i). A run
// then waits on the one before for one multiply-add, not for eight. With constant factors
// A is the same for every run, and the compiler computes it once.
//
// The sums are grouped otherwise than sample by sample, which changes their rounding only:
// for |a| < 1 each rounding is forgotten with the recursion's own time constant.

#include "dsp/simd/Vector.h"

namespace kv {

namespace recursion_detail {

using simd::v8d;

// v moved up by D lanes, `fill` in the lanes below D.
template <int D>
KV_ALWAYS_INLINE v8d up(const v8d& v, const v8d& fill) {
    if constexpr (D == 1)
        return __builtin_shufflevector(fill, v, 0, 8, 9, 10, 11, 12, 13, 14);
    else if constexpr (D == 2)
        return __builtin_shufflevector(fill, v, 0, 1, 8, 9, 10, 11, 12, 13);
    else
        return __builtin_shufflevector(fill, v, 0, 1, 2, 3, 8, 9, 10, 11);
}

KV_ALWAYS_INLINE v8d identity(const v8d&) { return simd::splat<v8d>(1.0); }

} // namespace recursion_detail

// The value of a recursion of order 2 as a pair, and its factor as a 2x2 matrix, per lane:
// y_n = a_n y_(n-1) + e_n with y and e pairs and a a matrix is the same recursion, and the
// same scan below computes it.
struct RecursionPair {
    simd::v8d first, second;
};
struct RecursionMatrix {
    simd::v8d m00, m01, m10, m11; // [m00 m01; m10 m11]
};

KV_ALWAYS_INLINE RecursionPair operator*(const RecursionMatrix& a, const RecursionPair& y) {
    return {a.m00 * y.first + a.m01 * y.second, a.m10 * y.first + a.m11 * y.second};
}
KV_ALWAYS_INLINE RecursionPair& operator+=(RecursionPair& y, const RecursionPair& e) {
    y.first += e.first;
    y.second += e.second;
    return y;
}
KV_ALWAYS_INLINE RecursionMatrix& operator*=(RecursionMatrix& a, const RecursionMatrix& b) {
    a = {a.m00 * b.m00 + a.m01 * b.m10, a.m00 * b.m01 + a.m01 * b.m11,
         a.m10 * b.m00 + a.m11 * b.m10, a.m10 * b.m01 + a.m11 * b.m11};
    return a;
}

namespace recursion_detail {

template <int D>
KV_ALWAYS_INLINE RecursionPair up(const RecursionPair& y, const RecursionPair& fill) {
    return {up<D>(y.first, fill.first), up<D>(y.second, fill.second)};
}
template <int D>
KV_ALWAYS_INLINE RecursionMatrix up(const RecursionMatrix& a, const RecursionMatrix& fill) {
    return {up<D>(a.m00, fill.m00), up<D>(a.m01, fill.m01), up<D>(a.m10, fill.m10), up<D>(a.m11, fill.m11)};
}

KV_ALWAYS_INLINE RecursionMatrix identity(const RecursionMatrix&) {
    const simd::v8d zero = {}, one = simd::splat<simd::v8d>(1.0);
    return {one, zero, zero, one};
}

} // namespace recursion_detail

// One run: on entry e holds the inputs and a the factors of eight samples; on exit e holds
// E (the responses to the inputs alone) and a holds A (the products of the factors).
// Value and Factor: v8d and v8d, or RecursionPair and RecursionMatrix.
template <class Value, class Factor>
KV_ALWAYS_INLINE void scanRun(Value& e, Factor& a) {
    using recursion_detail::up;
    const Value none = {};
    const Factor one = recursion_detail::identity(a);
    e += a * up<1>(e, none);
    a *= up<1>(a, one);
    e += a * up<2>(e, none);
    a *= up<2>(a, one);
    e += a * up<4>(e, none);
    a *= up<4>(a, one);
}

// y_n = alpha y_(n-1) + e_n for n < count (a multiple of 8) from y; every y_n into out
// (which may be e). Returns the last.
KV_ALWAYS_INLINE double recurseBlock(double alpha, const double* e, double y, double* out, int count) {
    using simd::v8d;
    for (int n = 0; n < count; n += 8) {
        v8d run = simd::load<v8d>(e + n), factors = simd::splat<v8d>(alpha);
        scanRun(run, factors);
        run += factors * y;
        simd::store(out + n, run);
        y = run[7];
    }
    return y;
}

// y_n = a_n y_(n-1) + e_n for n < count (a multiple of 8) from y; returns the last.
KV_ALWAYS_INLINE double lastOfRecursion(const double* a, const double* e, double y, int count) {
    using simd::v8d;
    for (int n = 0; n < count; n += 8) {
        v8d run = simd::load<v8d>(e + n), factors = simd::load<v8d>(a + n);
        scanRun(run, factors);
        y = factors[7] * y + run[7];
    }
    return y;
}

} // namespace kv
