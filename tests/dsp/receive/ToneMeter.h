#pragma once
// Tone level of a block of audio by correlation with a sine and cosine (Goertzel-like).

#include <cmath>
#include <cstddef>
#include <vector>

namespace kv::test {

// Amplitude of the component at `hz` in values[first, first + count).
inline double toneAmplitude(const std::vector<double>& values, std::size_t first, std::size_t count,
                            double hz, int rate) {
    double c = 0.0, s = 0.0;
    const double w = 2.0 * 3.141592653589793 * hz / rate;
    for (std::size_t n = 0; n < count; ++n) {
        c += values[first + n] * std::cos(w * n);
        s += values[first + n] * std::sin(w * n);
    }
    return 2.0 * std::hypot(c, s) / count;
}

inline double energy(const std::vector<double>& values, std::size_t first, std::size_t count) {
    double e = 0.0;
    for (std::size_t n = 0; n < count; ++n) e += values[first + n] * values[first + n];
    return e;
}

} // namespace kv::test
