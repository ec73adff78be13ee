#include "dsp/Biquad.h"

#include "dsp/BlockSize.h"
#include "dsp/Recursion.h"
#include "dsp/simd/Dispatch.h"

namespace kv {
namespace {

constexpr int kRun = 8;
using simd::v8d;

// The recursion w_n = x_n - a1 w_(n-1) - a2 w_(n-2) as a first-order one (dsp/Recursion.h)
// on the pair of the level w_n and the step d_n = w_n - w_(n-1):
//   w_n = x_n - (a1 + a2) w_(n-1) + a2 d_(n-1)
//   d_n = x_n - (1 + a1 + a2) w_(n-1) + a2 d_(n-1)
// and the output from them, y_n = (b0 + b1 + b2) w_n - (b1 + b2) d_n - b2 d_(n-1). Near DC
// the w are large and almost equal, and a high-pass's output is a small difference of
// them; in level and step nothing large cancels (1 + a1 + a2 and b0 + b1 + b2 are small).
struct Section {
    RecursionMatrix factor;
    v8d fromLevel, fromStep, fromLastStep;
};

Section sectionOf(const Biquad& f) {
    const auto all = [](double v) { return simd::splat<v8d>(v); };
    return {{all(-(f.a1 + f.a2)), all(f.a2), all(-(1.0 + f.a1 + f.a2)), all(f.a2)},
            all(f.b0 + f.b1 + f.b2), all(-(f.b1 + f.b2)), all(-f.b2)};
}

// One channel's state between runs: the last level and step in every lane.
struct Channel {
    RecursionPair last;
};

KV_ALWAYS_INLINE void filterRun(const Section& s, double* x, Channel& c) {
    const v8d input = simd::load<v8d>(x);
    RecursionPair e{input, input};
    RecursionMatrix a = s.factor;
    scanRun(e, a);
    e += a * c.last;
    const v8d lastStep = __builtin_shufflevector(c.last.second, e.second, 7, 8, 9, 10, 11, 12, 13, 14);
    simd::store(x, s.fromLevel * e.first + s.fromStep * e.second + s.fromLastStep * lastStep);
    c.last = {__builtin_shufflevector(e.first, e.first, 7, 7, 7, 7, 7, 7, 7, 7),
              __builtin_shufflevector(e.second, e.second, 7, 7, 7, 7, 7, 7, 7, 7)};
}

Channel channelOf(const Biquad& f) {
    return {{simd::splat<v8d>(f.w1), simd::splat<v8d>(f.w1 - f.w2)}};
}

void keep(const Channel& c, Biquad& f) {
    f.w1 = c.last.first[0];
    f.w2 = c.last.first[0] - c.last.second[0];
}

} // namespace

KV_ALWAYS_INLINE void filterBlocksInRunsOn(Biquad& f1, double* x1, Biquad& f2, double* x2) {
    const Section s1 = sectionOf(f1), s2 = sectionOf(f2);
    Channel c1 = channelOf(f1), c2 = channelOf(f2);
    for (int n = 0; n < kBlockSize; n += kRun) {
        filterRun(s1, x1 + n, c1);
        filterRun(s2, x2 + n, c2);
    }
    keep(c1, f1);
    keep(c2, f2);
}

void filterBlocksInRuns(Biquad& f1, double* x1, Biquad& f2, double* x2) {
    KV_DSP_RUN(filterBlocksInRunsOn(f1, x1, f2, x2));
}

} // namespace kv
