/*
 * Turns captured buffers into waterfall rows in two steps. add() takes in each buffer and, when a
 * row is due, leaves a spectrum in dB in db_; row() then reduces that one spectrum to as many
 * widths as are asked for, without changing it.
 */
#include "web/WaterfallRows.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "dsp/Fft.h"
#include "web/WireFormat.h"

namespace kv::web {

WaterfallRows::WaterfallRows()
    : earlier_(kBlockSize), latest_(kBlockSize), block_(kFftSize), window_(kFftSize), db_(kFftSize, static_cast<float>(kRowFloorDb)) {
    double sum = 0;
    for (int n = 0; n < kFftSize; ++n) sum += window_[n] = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * (n + 0.5) / kFftSize);
    for (double& w : window_) w /= sum * 32768.0;  // a full-scale tone on a bin reads 0 dB
}

double WaterfallRows::firstHz(int32_t centreHz, int32_t sampleRate, int32_t inputMode) {
    return inputMode == 0 ? centreHz - sampleRate / 2.0 : centreHz;
}

double WaterfallRows::spanHz(int32_t sampleRate, int32_t inputMode) {
    return inputMode == 0 ? sampleRate : sampleRate / 2.0;
}

bool WaterfallRows::add(const int16_t* stereo, int32_t sampleRate, int32_t inputMode, const IqCorrection& correction) {
    correctCapture(stereo, kBlockSize, correction, previousInput_, latest_.data());
    removeInputDc(latest_.data(), kBlockSize, dcI_, dcQ_);
    samplesSinceRow_ += kBlockSize;
    // Counted in captured samples, not clock time: at 48000 Hz with 2048-frame buffers the third
    // one makes a row due (6144 * 10 >= 48000).
    const bool due = samplesSinceRow_ * kRowsPerSecond >= sampleRate;
    if (due) {
        samplesSinceRow_ = 0;
        real_ = inputMode != 0;
        for (int n = 0; n < kBlockSize; ++n) {
            block_[n] = {earlier_[n].re * window_[n], earlier_[n].im * window_[n]};
            const int m = n + kBlockSize;
            block_[m] = {latest_[n].re * window_[m], latest_[n].im * window_[m]};
        }
        fft(kFftPower, 0, block_.data());
        for (int k = 0; k < kFftSize; ++k) {
            const ComplexD& v = block_[(k + kFftSize / 2) % kFftSize];  // negative frequencies first
            const double power = v.re * v.re + v.im * v.im;
            db_[k] = static_cast<float>(power > 0 ? 10 * std::log10(power) : kRowFloorDb);
        }
    }
    // Done for every buffer, due or not, so that the next transform joins two consecutive buffers.
    std::swap(earlier_, latest_);
    return due;
}

void WaterfallRows::row(int width, std::vector<uint8_t>& levels) const {
    levels.resize(static_cast<std::size_t>(width));
    const int bins = real_ ? kFftSize / 2 : kFftSize, start = kFftSize - bins;
    for (int x = 0; x < width; ++x) {
        // Pixel x covers bins from x * bins / width up to the next pixel's first: 4096 bins at
        // width 1024 give four each. When the width exceeds the bins, neighbouring pixels share a
        // bin, and first + 1 keeps the range from being empty. The product is 64-bit so that it
        // cannot overflow.
        const int first = start + static_cast<int>(static_cast<int64_t>(x) * bins / width);
        const int last = std::max(first + 1, start + static_cast<int>(static_cast<int64_t>(x + 1) * bins / width));
        levels[x] = rowLevel(*std::max_element(db_.begin() + first, db_.begin() + last));
    }
}

} // namespace kv::web
