#include "dsp/ReceiveFilter.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstring>

#include "dsp/Fft.h"
#include "dsp/Modes.h"

namespace kv {
namespace {

constexpr double kWindowTwoPi = 6.28318; // the window's own constant, kept for its exact shape
constexpr int kTaps = 2049;              // impulse response length, centred on tap 1024
constexpr int kTapCentre = 1024;

// trunc(hz 4096 / fs), limited to the table: an edge above the sample rate (DRM's 18 kHz
// at 11025 Hz) or a missing rate must not index past it.
int binIndex(double hz, int sampleRate) {
    const double bin = hz * kFftSize / sampleRate;
    if (!(bin > 0.0)) // negative, zero or not a number
        return 0;
    return bin >= kFftSize - 1 ? kFftSize - 1 : static_cast<int>(bin);
}

// The sideband each mode removes after the shift, as a range of bins to clear.
struct ClearRange {
    int first;
    int last; // inclusive; first > last clears nothing
};

ClearRange sidebandToClear(int mode) {
    switch (mode) {
    case kModeLsb:
    case kModeCw: return {0, kFftSize / 2 - 1};
    case kModeUsb:
    case kModeDrm: return {kFftSize / 2, kFftSize - 1};
    case kModeLsbSync: return {10, kFftSize / 2 - 1};
    case kModeUsbSync: return {kFftSize / 2, kFftSize - 11};
    default: return {1, 0};
    }
}

// The rotation in bins that moves the tuned frequency to bin 0.
int32_t computeBinShift(int32_t tunedHz, int32_t centerHz, int mode, int sampleRate) {
    if (sampleRate <= 0)
        return 0;
    int64_t v;
    if (mode == kModeDrm) {
        v = 2 * (int64_t{tunedHz} - 12000 - centerHz); // DRM listens 12 kHz below the signal
    } else {
        v = std::clamp<int64_t>(2 * (int64_t{tunedHz} - centerHz), -sampleRate, sampleRate);
    }
    return static_cast<int32_t>(v * kFftSize / (2 * int64_t{sampleRate}));
}

} // namespace

void BuildPassbandTable(ReceiveFilter& filter, int sampleRate) {
    std::fill(std::begin(filter.passMask), std::end(filter.passMask), 0.0);
    const int first = binIndex(filter.lowerEdgeHz, sampleRate);
    const int last = binIndex(filter.upperEdgeHz, sampleRate);
    for (int i = first; i <= last; ++i)
        filter.passMask[i] = 1.0;
}

void DesignFilterMask(ReceiveFilter& filter, int mode, int sampleRate,
                      const EnvelopeHook& drawEnvelope) {
    if (mode == kModeFm || mode == kModeAm || mode == kModeAmSync)
        filter.lowerEdgeHz = 0.0;

    // The pass band, mirrored about bin 2047.5, as both parts of A.
    ComplexD a[kFftSize] = {};
    const int first = binIndex(filter.lowerEdgeHz, sampleRate);
    const int last = binIndex(filter.upperEdgeHz, sampleRate);
    for (int i = first; i <= last; ++i) {
        const double t = filter.passMask[i];
        a[i] = a[kFftSize - 1 - i] = {t, t};
    }
    fft(kFftPower, 1, a);

    // Centre the impulse response on tap 1024, keep 2049 taps under a Hann window.
    ComplexD b[kFftSize] = {};
    for (int j = 0; j < kTaps; ++j) {
        const double w = 1.0 - std::cos(kWindowTwoPi * j / kTaps);
        b[j] = {w * a[(j + kFftSize - kTapCentre) % kFftSize].re, 0.0};
    }
    fft(kFftPower, 0, b);

    for (int i = 0; i < kFftSize; ++i) {
        filter.filterResponse[i] = b[i];
    }
    if (drawEnvelope)
        drawEnvelope(filter);
}

void ShiftAndMask(ReceiveFilter& filter, int mode, int sampleRate, const ComplexD* in,
                  ComplexD* out) {
    // Wraps instead of overflowing after 2^31 calls (about three years at 48000 Hz).
    const int32_t count = static_cast<int32_t>(static_cast<uint32_t>(filter.shiftCallCount) + 1u);
    filter.shiftCallCount = count;
    const bool even = count % 2 == 0;
    if (even) {
        filter.binShift = computeBinShift(filter.tunedHz, filter.centerHz,
                                          mode, sampleRate);
    }
    const int32_t shift = filter.binShift;

    // out[i] = in[(i + shift) mod 4096], as two straight copies.
    const int start = ((shift % kFftSize) + kFftSize) % kFftSize;
    std::memcpy(out, in + start, sizeof(ComplexD) * (kFftSize - start));
    std::memcpy(out + (kFftSize - start), in, sizeof(ComplexD) * start);

    const ClearRange clear = sidebandToClear(mode);
    for (int i = clear.first; i <= clear.last; ++i)
        out[i] = {0.0, 0.0};

    // An odd shift flips the sign of every second block: negate on odd calls.
    const double sign = (shift % 2 != 0 && !even) ? -1.0 : 1.0;
    for (int i = 0; i < kFftSize; ++i) {
        const double hr = sign * filter.filterResponse[i].re;
        const double hi = sign * filter.filterResponse[i].im;
        const double xr = out[i].re, xi = out[i].im;
        out[i] = {xr * hr - xi * hi, xr * hi + xi * hr};
    }
}

} // namespace kv
