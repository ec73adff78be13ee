#pragma once
// Cheap Gaussian-like noise for the noise floor: xorshift64* gives 64 random bits, whose
// four 16-bit quarters are summed (Irwin-Hall, four terms) and scaled to unit variance:
// no logarithm or square root per sample, and close enough to Gaussian for a noise floor.

#include <cstdint>

namespace kv::sim {

class NoiseSource {
public:
    explicit NoiseSource(uint64_t seed) : state_(seed ? seed : 0x9E3779B97F4A7C15ull) {}

    // Zero mean, unit variance.
    double next() {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        const uint64_t r = state_ * 0x2545F4914F6CDD1Dull;
        const double sum = static_cast<double>(r & 0xFFFF) + static_cast<double>((r >> 16) & 0xFFFF) +
                           static_cast<double>((r >> 32) & 0xFFFF) + static_cast<double>(r >> 48);
        // Each quarter has mean 32767.5 and variance 65536^2 / 12; four of them 65536^2 / 3.
        return (sum - 131070.0) * (1.7320508075688772 / 65536.0);
    }

private:
    uint64_t state_;
};

} // namespace kv::sim
