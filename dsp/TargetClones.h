#pragma once

// Helpers of the hot loops are forced inline, so that they are built for the clone (or
// the AVX-512 function) that calls them, not once for the baseline target.
#define KV_ALWAYS_INLINE inline __attribute__((always_inline))
// The hot loops of the receive blocks are built twice on x86-64, for AVX2 with FMA and
// for the baseline, and the loader picks the one the processor runs. The AVX2 clone may
// fuse a multiplication with the addition after it, which rounds once instead of twice:
// the two agree to an ulp or so per operation, not bit for bit.

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define KV_DSP_CLONES __attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")))
#else
#define KV_DSP_CLONES
#endif

// Code written for eight-lane vectors is built for AVX-512 alone (KV_DSP_WIDE) and runs
// where wideVectorsRun() says the processor has it. KV_DSP_LANES=4 in the environment
// keeps it to the four-lane code, so that both can be tried on one machine.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#include <cstdlib>
#include <cstring>
#define KV_DSP_WIDE_BUILT 1
#define KV_DSP_WIDE __attribute__((target("arch=x86-64-v4")))
namespace kv {
inline bool wideVectorsRun() {
    static const bool run = [] {
        const char* lanes = std::getenv("KV_DSP_LANES");
        return __builtin_cpu_supports("x86-64-v4") && !(lanes && std::strcmp(lanes, "4") == 0);
    }();
    return run;
}
} // namespace kv
#else
#define KV_DSP_WIDE_BUILT 0
#endif
