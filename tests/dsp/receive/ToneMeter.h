#pragma once
// Tone level of a block of audio by correlation with a sine and cosine (Goertzel-like).

#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

namespace kv::test {

// Amplitude of the component at `hz` in values[first, first + count), averaged over
// windows of 1024 samples (47 Hz wide at 48000 Hz), so that a tone a few hertz off `hz`
// (the receive chain tunes in steps of fs/4096) is measured at its full level.
inline double toneAmplitude(const std::vector<double>& values, std::size_t first, std::size_t count,
                            double hz, int rate) {
    constexpr std::size_t kWindow = 1024;
    const double w = 2.0 * std::numbers::pi * hz / rate;
    double sum = 0.0;
    std::size_t windows = 0;
    for (std::size_t at = first; at + kWindow <= first + count; at += kWindow, ++windows) {
        double c = 0.0, s = 0.0;
        for (std::size_t n = 0; n < kWindow; ++n) {
            c += values[at + n] * std::cos(w * n);
            s += values[at + n] * std::sin(w * n);
        }
        sum += 2.0 * std::hypot(c, s) / kWindow;
    }
    return windows > 0 ? sum / windows : 0.0;
}

inline double energy(const std::vector<double>& values, std::size_t first, std::size_t count) {
    double e = 0.0;
    for (std::size_t n = 0; n < count; ++n) e += values[first + n] * values[first + n];
    return e;
}

} // namespace kv::test
