#include "dsp/Biquad.h"

#include <cstring>

#include "dsp/BlockSize.h"
#include "dsp/simd/Dispatch.h"

namespace kv {
namespace {

constexpr int kRun = 8;
using Run = simd::v8d;

// One run of w from its inputs x[0..7] and the state (w1, w2) before it:
//   w[i] = sum over k <= i of h[i - k] x[k]  +  fromLevel[i] w1 + fromStep[i] (w1 - w2)
// h the impulse response of the recursion, fromLevel its response to the state (1, 1) and
// fromStep to (0, -1). The state goes in as its level and its last step rather than as w1
// and w2: near DC the two are large and almost equal, and their responses nearly cancel.
struct RunResponses {
    Run input[kRun]; // input[k] lane i = h[i - k], 0 for i < k
    Run fromLevel, fromStep;
};

// The recursion w0 = (x - a2 w2) - a1 w1 itself, from (w1, w2) with inputs x.
void recurse(const Biquad& f, const double* x, double w1, double w2, double* w) {
    for (int i = 0; i < kRun; ++i) {
        w[i] = (x[i] - f.a2 * w2) - f.a1 * w1;
        w2 = w1;
        w1 = w[i];
    }
}

RunResponses responsesOf(const Biquad& f) {
    RunResponses r;
    const double none[kRun] = {};
    double impulse[kRun] = {1.0}, h[kRun], w[kRun];
    recurse(f, impulse, 0.0, 0.0, h);
    for (int k = 0; k < kRun; ++k)
        for (int i = 0; i < kRun; ++i)
            r.input[k][i] = i >= k ? h[i - k] : 0.0;
    recurse(f, none, 1.0, 1.0, w);
    for (int i = 0; i < kRun; ++i)
        r.fromLevel[i] = w[i];
    recurse(f, none, 0.0, -1.0, w);
    for (int i = 0; i < kRun; ++i)
        r.fromStep[i] = w[i];
    return r;
}

KV_ALWAYS_INLINE Run splat(double v) { return simd::splat<Run>(v); }

// One channel's state between runs: the last w as whole vectors (every lane the same),
// and the last run for the output's w[n-1] and w[n-2].
struct Channel {
    Run w1, w2, last;
};

KV_ALWAYS_INLINE void filterRun(const Biquad& f, const RunResponses& r, double* x, Channel& c) {
    Run fromInput = r.input[0] * x[0];
    for (int k = 1; k < kRun; ++k)
        fromInput += r.input[k] * x[k];
    const Run w = (fromInput + r.fromStep * (c.w1 - c.w2)) + r.fromLevel * c.w1;
    const Run before1 = __builtin_shufflevector(c.last, w, 7, 8, 9, 10, 11, 12, 13, 14);
    const Run before2 = __builtin_shufflevector(c.last, w, 6, 7, 8, 9, 10, 11, 12, 13);
    const Run y = f.b0 * w + f.b1 * before1 + f.b2 * before2;
    std::memcpy(x, &y, sizeof y);
    c.w1 = __builtin_shufflevector(w, w, 7, 7, 7, 7, 7, 7, 7, 7);
    c.w2 = __builtin_shufflevector(w, w, 6, 6, 6, 6, 6, 6, 6, 6);
    c.last = w;
}

Channel channelOf(const Biquad& f) {
    Channel c{splat(f.w1), splat(f.w2), Run{}};
    c.last[kRun - 1] = f.w1;
    c.last[kRun - 2] = f.w2;
    return c;
}

} // namespace

KV_ALWAYS_INLINE void filterBlocksInRunsOn(Biquad& f1, double* x1, Biquad& f2, double* x2) {
    const RunResponses r1 = responsesOf(f1), r2 = responsesOf(f2);
    Channel c1 = channelOf(f1), c2 = channelOf(f2);
    for (int n = 0; n < kBlockSize; n += kRun) {
        filterRun(f1, r1, x1 + n, c1);
        filterRun(f2, r2, x2 + n, c2);
    }
    f1.w1 = c1.w1[0];
    f1.w2 = c1.w2[0];
    f2.w1 = c2.w1[0];
    f2.w2 = c2.w2[0];
}

void filterBlocksInRuns(Biquad& f1, double* x1, Biquad& f2, double* x2) {
    KV_DSP_RUN(filterBlocksInRunsOn(f1, x1, f2, x2));
}

} // namespace kv
