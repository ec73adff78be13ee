// Fuzz target: every fast DSP kernel against its plain twin (dsp/reference), on the build
// of the kernels this processor runs (or the one KV_DSP_CLONE / KV_DSP_LANES ask for).
// The input's first bytes choose what the block is made of and the kernels' settings:
//   byte 0  the block: 0 the input's bytes as doubles (a value that is no finite number,
//           or beyond 2^20, becomes 0: the chain's own values never are), 1 its bytes as
//           16-bit samples, 2 zeros, 3 full scale, 4 subnormal values, 5 a tone on the
//           edge between two bins (bin from byte 7)
//   byte 1  the transform size 4^(2 + byte % 5)
//   byte 2  the I/Q sample delay (byte % 3 - 1); bytes 3..6 the DC weight, I/Q gain and
//           phase, and the output scale (which also sets the noise reduction's strength)
// the rest fills the block and the captured frames, over again where it runs short.
// A kernel that differs from its twin by more than its stated tolerance ends the run.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>

#include "dsp/reference/Differential.h"

namespace {

using kv::twin::Inputs;

uint8_t byteAt(const uint8_t* data, size_t size, size_t i) { return size == 0 ? 0 : data[i % size]; }

double valueOf(const uint8_t* data, size_t size, size_t i, int kind, int power, int bin) {
    const auto b = [&](size_t j) { return byteAt(data, size, j); };
    switch (kind) {
    case 0: {
        uint64_t bits = 0;
        for (int j = 0; j < 8; ++j) bits |= uint64_t(b(8 * i + j)) << (8 * j);
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return std::isfinite(v) && std::abs(v) <= 1048576.0 ? v : 0.0;
    }
    case 1: return static_cast<int16_t>(b(2 * i) | (b(2 * i + 1) << 8));
    case 2: return 0.0;
    case 3: return b(i) & 1 ? 32767.0 : -32768.0;
    case 4: return 4.9e-324 * static_cast<int8_t>(b(i)) * (b(i + 1) & 0x80 ? 1e15 : 1.0);
    default: {
        const int n = 1 << (2 * power);
        const double w = 2.0 * std::numbers::pi * (bin % n + 0.5) * static_cast<double>(i / 2 % n) / n;
        return 30000.0 * (i % 2 ? std::sin(w) : std::cos(w));
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Inputs in;  // 96 KiB: not on the stack
    const size_t headerSize = 8;
    const int kind = byteAt(data, size, 0) % 6;
    in.power = 2 + byteAt(data, size, 1) % 5;
    in.delay = byteAt(data, size, 2) % 3 - 1;
    in.dcWeight = 1.0 / (1 + byteAt(data, size, 3));
    in.iqGain = 0.5 + byteAt(data, size, 4) / 255.0;
    in.iqPhaseDeg = (byteAt(data, size, 5) - 128) / 8.0;
    in.outputScale = byteAt(data, size, 6) / 16.0;
    in.noiseReductionStrength = byteAt(data, size, 6) / 255.0;
    const int bin = byteAt(data, size, 7) * 16;
    const uint8_t* body = size > headerSize ? data + headerSize : data;
    const size_t bodySize = size > headerSize ? size - headerSize : size;
    for (int i = 0; i < kv::kFftSize; ++i)
        in.block[i] = {valueOf(body, bodySize, 2 * i, kind, in.power, bin),
                       valueOf(body, bodySize, 2 * i + 1, kind, in.power, bin)};
    for (int i = 0; i < 2 * kv::kBlockSize; ++i)
        in.frames[i] = static_cast<int16_t>(byteAt(body, bodySize, 2 * i) | (byteAt(body, bodySize, 2 * i + 1) << 8));
    for (const kv::twin::Finding& f : kv::twin::compareKernels(in)) {
        if (!(f.error <= f.tolerance)) {
            std::fprintf(stderr, "%s differs from its twin by %g (tolerance %g)\n", f.kernel.c_str(), f.error,
                         f.tolerance);
            std::abort();
        }
    }
    return 0;
}
