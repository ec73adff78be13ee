#pragma once
// The one way a DSP kernel is built for the processor it runs on.
//
// On x86-64 every kernel is built three times, for x86-64-v4 (AVX-512), x86-64-v3 (AVX2
// with FMA) and the baseline, and a kernel written on a vector type of its choice
// (KV_DSP_RUN_LANES) a fourth time, on eight lanes for x86-64-v4. Which build runs is chosen
// once per process (path()): the best the processor has, or the one the environment asks
// for, so that every build can be run under test on a machine that has it:
//
//   KV_DSP_CLONE=v4 | v3 | default   the clone (a clone the processor lacks is not run:
//                                     the best one it has runs instead)
//   KV_DSP_LANES=4 | 8                the lanes of the x86-64-v4 clone (8 by default)
//
// The clones may fuse a multiplication with the addition after it, which rounds once
// instead of twice: they agree to an ulp or so per operation, not bit for bit.
//
// Use, inside the function that the rest of the program calls:
//   void kernel(const double* x, double* y) { KV_DSP_RUN(kernelOn(x, y)); }
//   void fft(...) { KV_DSP_RUN_LANES(transform<Lanes>(...)); }   // Lanes: v4d or v8d
// where kernelOn is KV_ALWAYS_INLINE, so that it (and every always-inline helper it
// calls) is built into each clone. The expression may name the function's parameters,
// its object's members (a lambda captures them by reference) and, in KV_DSP_RUN_LANES,
// the vector type Lanes.

#include "dsp/simd/Vector.h"

namespace kv::simd {

enum class Path { Baseline, V3, V4, V4Wide };

// The build of the kernels that runs in this process (chosen at the first call).
Path path();
// "x86-64-v4 clone, 8 lanes" and the like.
const char* pathName(Path p);
// The path asked for by the environment (or the best one when it asks for none), which
// path() follows where the processor has it.
Path requestedPath();
// The best path this processor runs.
Path bestPath();

} // namespace kv::simd

#if defined(__x86_64__) && defined(__GNUC__)
#define KV_DSP_CLONES_BUILT 1
#define KV_DSP_TARGET_V4 __attribute__((target("arch=x86-64-v4")))
#define KV_DSP_TARGET_V3 __attribute__((target("arch=x86-64-v3")))

#define KV_DSP_RUN(...)                                                                     \
    do {                                                                                    \
        switch (::kv::simd::path()) {                                                       \
        case ::kv::simd::Path::V4:                                                          \
        case ::kv::simd::Path::V4Wide:                                                      \
            return [&]() KV_DSP_TARGET_V4 { return __VA_ARGS__; }();                        \
        case ::kv::simd::Path::V3:                                                          \
            return [&]() KV_DSP_TARGET_V3 { return __VA_ARGS__; }();                        \
        case ::kv::simd::Path::Baseline:                                                    \
            break;                                                                          \
        }                                                                                   \
        return __VA_ARGS__;                                                                 \
    } while (false)

#define KV_DSP_RUN_LANES(...)                                                               \
    do {                                                                                    \
        switch (::kv::simd::path()) {                                                       \
        case ::kv::simd::Path::V4Wide:                                                      \
            return [&]() KV_DSP_TARGET_V4 {                                                 \
                using Lanes = ::kv::simd::v8d;                                              \
                return __VA_ARGS__;                                                         \
            }();                                                                            \
        case ::kv::simd::Path::V4:                                                          \
            return [&]() KV_DSP_TARGET_V4 {                                                 \
                using Lanes = ::kv::simd::v4d;                                              \
                return __VA_ARGS__;                                                         \
            }();                                                                            \
        case ::kv::simd::Path::V3:                                                          \
            return [&]() KV_DSP_TARGET_V3 {                                                 \
                using Lanes = ::kv::simd::v4d;                                              \
                return __VA_ARGS__;                                                         \
            }();                                                                            \
        case ::kv::simd::Path::Baseline:                                                    \
            break;                                                                          \
        }                                                                                   \
        using Lanes = ::kv::simd::v4d;                                                      \
        return __VA_ARGS__;                                                                 \
    } while (false)

#else
#define KV_DSP_CLONES_BUILT 0
#define KV_DSP_RUN(...) return __VA_ARGS__
#define KV_DSP_RUN_LANES(...)                                                               \
    do {                                                                                    \
        using Lanes = ::kv::simd::v4d;                                                      \
        return __VA_ARGS__;                                                                 \
    } while (false)
#endif
