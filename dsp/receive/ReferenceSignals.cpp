/*
 * Synthesises two test signals block by block; between calls only the carrier level and the tone's
 * sample index survive. The I/Q block is a sum built on a cleared buffer, so clearing must come
 * first and quantising last.
 */
#include "dsp/receive/ReferenceSignals.h"

#include <cmath>
#include <cstdlib>
#include <numbers>

#include "dsp/BlockSize.h"

namespace kv {

namespace {
constexpr double kPi = std::numbers::pi;
}

int noiseValue15() { return std::rand() & 0x7FFF; }

void ReferenceInput::generate(uint32_t bufferCount, ComplexD* iq) {
    for (int n = 0; n < kFftSize; ++n) iq[n] = {0.0, 0.0};

    // Carrier at 1536/4096 of the sample rate; on every 16th buffer the amplitude ramps
    // across the block to the next 10 dB step.
    double step = 0.0;
    // The last addition brings amplitude_ to the target, where it stays until the next multiple of
    // 16. Levels climb from 0.707 to about 7071; the next would be about 22358, so that ramp runs
    // down to 0.707 instead.
    if (bufferCount % 16 == 0) {
        double target = amplitude_ * kLevelStep;
        if (target > 16383.0) target = kStartAmplitude;
        step = (target - amplitude_) / kBlockSize;
    }
    for (int n = 0; n < kBlockSize; ++n) {
        // The phase repeats every 8 samples, so restarting n at 0 in each 2048-point block causes
        // no jump.
        const double arg = kPi * 1536.0 * n / 2048.0;
        iq[n].re += amplitude_ * std::cos(arg);
        iq[n].im += amplitude_ * std::sin(arg);
        amplitude_ += step;
    }

    for (int n = 0; n < kBlockSize; ++n) {
        const int r1 = noiseValue15();
        const int r2 = noiseValue15();
        iq[n].re += (0.5 - r1) * 1e-05;
        iq[n].im += (0.5 - r2) * -1e-05;
    }

    double lineAmplitude = kStartAmplitude;
    for (int h = 2; h <= 10; ++h) {
        for (int n = 0; n < kBlockSize; ++n) {
            const double arg = kPi * h * n / 16.0;
            iq[n].re += lineAmplitude * std::cos(arg);
            iq[n].im += lineAmplitude * std::sin(arg);
        }
        lineAmplitude *= kLevelStep;
    }

    for (int n = 0; n < kBlockSize; ++n) {
        // Truncates toward zero: 0.707 * 64 = 45.248 becomes 45, giving 0.703125.
        iq[n].re = std::trunc(iq[n].re * 64.0) * 0.015625;
        iq[n].im = std::trunc(iq[n].im * 64.0) * 0.015625;
    }
}

void ReferenceTone::generate(int32_t sampleRate, double* out) {
    const int32_t period1k = sampleRate / 1000;
    const int32_t period2k = sampleRate / 2000;
    for (int n = 0; n < kBlockSize; ++n) {
        const double c = phase_;
        ++phase_;
        // The sine uses the already incremented index, one sample ahead of the cosine. At 48000 Hz
        // the periods are 48 and 24, so the wrap at 48 completes both.
        out[n] = 8191.0 * std::cos(2.0 * kPi * c / period1k) +
                 8191.0 * std::sin(2.0 * kPi * phase_ / period2k);
        if (phase_ > 47) phase_ = 0;
    }
}

} // namespace kv
