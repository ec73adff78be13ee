// The build of the DSP kernels that runs: the one the environment asks for (KV_DSP_CLONE,
// KV_DSP_LANES) where the processor has it, else the best it has. The line it prints is
// how a log shows which clone the suite ran.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dsp/simd/Dispatch.h"

namespace kv {
namespace {

using simd::Path;

// What the environment asks for, read here on its own.
Path askedFor() {
    const char* clone = std::getenv("KV_DSP_CLONE");
    const char* lanes = std::getenv("KV_DSP_LANES");
    const bool four = lanes != nullptr && std::strcmp(lanes, "4") == 0;
    const std::string c = clone != nullptr ? clone : "";
    if (c == "default") return Path::Baseline;
    if (c == "v3") return Path::V3;
    if (c == "v4" || simd::bestPath() == Path::V4Wide) return four ? Path::V4 : Path::V4Wide;
    return simd::bestPath();
}

TEST(Dispatch, RunsTheCloneTheEnvironmentAsksForWhereTheProcessorHasIt) {
    const Path asked = askedFor();
    std::printf("DSP kernels run: %s (asked for: %s; best on this processor: %s)\n",
                simd::pathName(simd::path()), simd::pathName(asked), simd::pathName(simd::bestPath()));
    EXPECT_EQ(simd::requestedPath(), asked);
    if (static_cast<int>(asked) <= static_cast<int>(simd::bestPath()))
        EXPECT_EQ(simd::path(), asked);
    else
        EXPECT_EQ(simd::path(), simd::bestPath()) << "a clone the processor lacks must not run";
#if !KV_DSP_CLONES_BUILT
    EXPECT_EQ(simd::path(), Path::Baseline);
#endif
}

} // namespace
} // namespace kv
