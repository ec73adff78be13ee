// Every fast DSP kernel against its plain twin (dsp/reference) on the blocks that find
// their faults: noise, zeros, full scale, subnormal values, and a tone on the edge
// between two bins, for every transform size. The same comparison runs in the
// differential fuzzer (fuzz/dsp_twins.cpp) on blocks it makes up.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <numbers>
#include <random>
#include <string>

#include "dsp/reference/Differential.h"

namespace kv::twin {
namespace {

enum class Kind { Noise, Zeros, FullScale, Subnormal, ToneOnBinEdge };

Inputs inputsOf(Kind kind, int power, unsigned seed) {
    Inputs in;
    in.power = power;
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    const int n = 1 << (2 * power);
    for (int i = 0; i < kFftSize; ++i) {
        double re = 0.0, im = 0.0;
        switch (kind) {
        case Kind::Noise: re = 1000.0 * u(random), im = 1000.0 * u(random); break;
        case Kind::Zeros: break;
        case Kind::FullScale: re = u(random) < 0 ? -32768.0 : 32767.0, im = u(random) < 0 ? -32768.0 : 32767.0; break;
        case Kind::Subnormal: re = 1e-310 * u(random), im = 4.9e-324 * std::round(100.0 * u(random)); break;
        case Kind::ToneOnBinEdge: {
            const double w = 2.0 * std::numbers::pi * (n / 8 + 0.5) * (i % n) / n;
            re = 30000.0 * std::cos(w), im = 30000.0 * std::sin(w);
            break;
        }
        }
        in.block[i] = {re, im};
    }
    for (int i = 0; i < 2 * kBlockSize; ++i)
        in.frames[i] = kind == Kind::Zeros ? 0 : kind == Kind::FullScale ? (i % 3 ? 32767 : -32768)
                                                                         : static_cast<int16_t>(20000.0 * u(random));
    in.delay = static_cast<int>(seed % 3) - 1;
    in.iqGain = 1.0 + 0.01 * u(random);
    in.iqPhaseDeg = 3.0 * u(random);
    in.dcWeight = seed % 2 ? 1.0 / 60.0 : 1.0 / 50.0;
    in.outputScale = 1.0 + 0.5 * u(random);
    return in;
}

TEST(Twins, EveryKernelAgreesWithItsPlainTwinWithinItsTolerance) {
    const char* names[] = {"noise", "zeros", "full scale", "subnormal", "tone on a bin edge"};
    std::map<std::string, std::pair<double, double>> largest;  // error and tolerance per kernel
    for (int kind = 0; kind < 5; ++kind)
        for (int power = 2; power <= 6; ++power) {
            const Inputs in = inputsOf(static_cast<Kind>(kind), power, 17u * kind + power);
            for (const Finding& f : compareKernels(in)) {
                EXPECT_LE(f.error, f.tolerance) << f.kernel << " on " << names[kind] << ", 4^" << power << " points";
                auto& l = largest[f.kernel];
                l = {std::max(l.first, f.error), f.tolerance};
            }
        }
    for (const auto& [kernel, l] : largest)
        std::printf("%-28s largest difference %.3g (tolerance %.3g)\n", kernel.c_str(), l.first, l.second);
}

} // namespace
} // namespace kv::twin
