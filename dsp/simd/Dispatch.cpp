/*
 * Settles which build of the DSP kernels runs. Processor feature checks set a ceiling, the
 * environment states a wish, and the wish wins unless it exceeds the ceiling. Each result is kept
 * in a function-local static, so changing the environment after the first call has no effect.
 */
#include "dsp/simd/Dispatch.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kv::simd {
namespace {

bool has(const char* level) {
#if KV_DSP_CLONES_BUILT
    __builtin_cpu_init();
#if defined(__clang__)
    // Clang names the features, not the levels.
    const bool v3 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") &&
                    __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
    if (std::strcmp(level, "v3") == 0) return v3;
    return v3 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl") &&
           __builtin_cpu_supports("avx512cd");
#else
    return std::strcmp(level, "v3") == 0 ? __builtin_cpu_supports("x86-64-v3")
                                         : __builtin_cpu_supports("x86-64-v4");
#endif
#else
    (void)level;
    // With no clones built, bestPath() is Baseline, and path() then lowers every request to it.
    return false;
#endif
}

bool envIs(const char* name, const char* value) {
    const char* v = std::getenv(name);
    return v != nullptr && std::strcmp(v, value) == 0;
}

} // namespace

Path bestPath() {
    static const Path best = has("v4") ? Path::V4Wide : has("v3") ? Path::V3 : Path::Baseline;
    return best;
}

Path requestedPath() {
    static const Path requested = [] {
        const bool four = envIs("KV_DSP_LANES", "4");
        if (envIs("KV_DSP_CLONE", "default")) return Path::Baseline;
        if (envIs("KV_DSP_CLONE", "v3")) return Path::V3;
        if (envIs("KV_DSP_CLONE", "v4")) return four ? Path::V4 : Path::V4Wide;
        // An unset or unrecognised KV_DSP_CLONE ends up here; the lane setting matters only when
        // the best is V4Wide.
        const Path best = bestPath();
        return best == Path::V4Wide && four ? Path::V4 : best;
    }();
    return requested;
}

Path path() {
    static const Path chosen = [] {
        const Path requested = requestedPath();
        // Relies on the enumerators of Path rising from Baseline to V4Wide: V4 (2) asked for on a
        // V3 processor (1) gives V3, while on a V4Wide one (3) it stays V4.
        return static_cast<int>(requested) <= static_cast<int>(bestPath()) ? requested : bestPath();
    }();
    return chosen;
}

const char* pathName(Path p) {
    switch (p) {
    case Path::V4Wide: return "x86-64-v4 clone, 8 lanes";
    case Path::V4: return "x86-64-v4 clone, 4 lanes";
    case Path::V3: return "x86-64-v3 clone, 4 lanes";
    case Path::Baseline: break;
    }
    return "default clone, 4 lanes";
}

} // namespace kv::simd
