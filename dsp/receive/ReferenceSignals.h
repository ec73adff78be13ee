#pragma once
// The two built-in test signals of the receive chain.
//
// Reference input: replaces the captured I/Q by a carrier at 0.375 fs whose amplitude
// climbs in 10 dB steps every 16 buffers (restarting at 0.707 before it would exceed
// 16383), a faint noise floor, and nine lines at h fs/32 (h = 2..10) 10 dB apart,
// quantised to 1/64.
//
// Reference output: replaces the demodulated audio by a 1 kHz cosine plus a 2 kHz sine,
// each of amplitude 8191, periodic in 48 samples at 48000 Hz.

#include <cstdint>

#include "dsp/ComplexD.h"

namespace kv {

class ReferenceInput {
public:
    static constexpr double kStartAmplitude = 0.707;
    static constexpr double kLevelStep = 3.1622776601683795;  // sqrt(10): 10 dB in amplitude

    // Fills iq[0..4095]: the 2048 signal points, then zero padding. bufferCount is the
    // receive chain's buffer count after its increment for this buffer.
    void generate(uint32_t bufferCount, ComplexD* iq);
    double amplitude() const { return amplitude_; }

private:
    double amplitude_ = kStartAmplitude;
};

class ReferenceTone {
public:
    // Overwrites out[0..2047] with the tone for a sample rate in Hz.
    void generate(int32_t sampleRate, double* out);
    uint16_t phase() const { return phase_; }

private:
    uint16_t phase_ = 0;
};

// One value of the noise generator in 0..32767 (the 15-bit range the noise level of the
// reference input was designed for; std::rand may return up to 2^31 - 1 here).
int noiseValue15();

} // namespace kv
