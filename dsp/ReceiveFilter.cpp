#include "dsp/ReceiveFilter.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstring>

#include "dsp/Fft.h"
#include "dsp/Modes.h"
#include "dsp/simd/Dispatch.h"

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

struct PassbandRow {
    double upper;
    double lower;
};
constexpr PassbandRow kDefaultPassband[kModeCount] = {
    {6250, 0},   {3900, 0},   {2700, 300}, {2700, 300}, {950, 650},
    {18000, 6000}, {3900, 0}, {3900, 0},   {3900, 0},   {3900, 0}};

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

// out[i] = sign in[(i + start) mod 4096] H[i] for i = first .. end-1, as up to two runs of
// contiguous input.
KV_ALWAYS_INLINE void shiftedProductOn(const ReceiveFilter& filter, double sign, const ComplexD* in,
                                       int start, int first, int end, ComplexD* out) {
    const int wrap = kFftSize - start; // out[wrap] reads in[0]
    for (int part = 0; part < 2; ++part) {
        const int from = part == 0 ? first : std::max(first, wrap);
        const int to = part == 0 ? std::min(end, wrap) : end;
        const ComplexD* src = in + (part == 0 ? start : start - kFftSize);
        for (int i = from; i < to; ++i) {
            const double hr = sign * filter.filterResponse[i].re;
            const double hi = sign * filter.filterResponse[i].im;
            const double xr = src[i].re, xi = src[i].im;
            out[i] = {xr * hr - xi * hi, xr * hi + xi * hr};
        }
    }
}

void shiftedProduct(const ReceiveFilter& filter, double sign, const ComplexD* in, int start,
                    int first, int end, ComplexD* out) {
    KV_DSP_RUN(shiftedProductOn(filter, sign, in, start, first, end, out));
}

} // namespace

bool defaultPassband(int mode, double& upperHz, double& lowerHz) {
    if (mode < 0 || mode >= kModeCount) return false;
    upperHz = kDefaultPassband[mode].upper;
    lowerHz = kDefaultPassband[mode].lower;
    return true;
}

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

    // out[i] = in[(i + shift) mod 4096] H[i], negated on odd calls when the shift is odd
    // (which keeps the overlap-added blocks in phase), in one pass; the cleared sideband
    // is written as zeros and never multiplied.
    const int start = ((shift % kFftSize) + kFftSize) % kFftSize;
    const double sign = (shift % 2 != 0 && !even) ? -1.0 : 1.0;
    const ClearRange clear = sidebandToClear(mode);
    if (clear.first > clear.last) {
        shiftedProduct(filter, sign, in, start, 0, kFftSize, out);
        return;
    }
    shiftedProduct(filter, sign, in, start, 0, clear.first, out);
    std::fill(out + clear.first, out + clear.last + 1, ComplexD{0.0, 0.0});
    shiftedProduct(filter, sign, in, start, clear.last + 1, kFftSize, out);
}

} // namespace kv
