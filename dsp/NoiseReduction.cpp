#include "dsp/NoiseReduction.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "dsp/Modes.h"

namespace kv {
namespace {

constexpr double kPassBandFloor = 1e-3;      // |H|^2 relative to its peak: -30 dB
constexpr double kPowerTimeS = 0.1;          // smoothing of the per-bin power
constexpr double kPriorTimeS = 0.8;          // decision-directed memory
constexpr double kSubWindowS = 0.375;        // one of the 8 minimum sub-windows (3 s in all)
constexpr double kMinimumBias = 3.0;         // mean noise power / its running minimum
constexpr double kGroupMedianFactor = 2.0;   // the floor never exceeds twice the group median
// Nor four times the pass band's 10th percentile (white noise smoothed over 0.1 s has its
// 10th percentile at about 0.6 of its mean, so the cap leaves its estimate alone).
constexpr double kBandQuantile = 0.1;
constexpr double kBandQuantileFactor = 4.0;
constexpr int kWiden = 2;                    // bins each side for the widening
constexpr int kSmooth = 2;                   // bins each side for the smoothing
constexpr double kSignalGain = 0.5;          // a gain above this: the bin holds signal
constexpr double kLargestRatio = 1e300;      // the largest prior ratio of signal to noise

// The gain floor in dB for strength 0 and the extra dB at strength 1.
constexpr double kFloorAtZeroDb = -6.0;
constexpr double kFloorSpanDb = -20.0;

} // namespace

bool noiseReductionApplies(int mode) {
    return mode != kModeFm && mode != kModeDrm && mode != kModeCquam && mode >= 0 && mode < kModeCount;
}

NoiseReduction::NoiseReduction()
    : maskPower_(kFftSize, 0.0), known_(kFftSize, 0), power_(kFftSize, 0.0),
      smoothed_(kFftSize, 0.0), currentMin_(kFftSize, 0.0), ringMin_(kSubWindows * kFftSize, 0.0),
      ringFloor_(kFftSize, 0.0),
      noise_(kFftSize, 0.0), cleanPower_(kFftSize, 0.0), gain_(kFftSize, 1.0), smoothedGain_(kFftSize, 1.0), applied_(kFftSize, 1.0),
      widened_(kFftSize, 1.0) {
    active_.reserve(kFftSize);
    span_.reserve(kFftSize + 2 * 8);
    passBand_.reserve(kFftSize);
    groupScratch_.reserve(kGroup);
    bandScratch_.reserve(kFftSize);
    setStrength(kDefaultStrength);
}

void NoiseReduction::setStrength(double strength) {
    if (!(strength >= 0.0)) strength = 0.0;  // also for NaN
    strength_ = std::min(strength, 1.0);
    gainFloor_ = std::pow(10.0, (kFloorAtZeroDb + kFloorSpanDb * strength_) / 20.0);
}

void NoiseReduction::reset() {
    std::fill(known_.begin(), known_.end(), uint8_t{0});
    std::fill(noise_.begin(), noise_.end(), 0.0);
    subWindowCount_ = 0;
    ringIndex_ = 0;
    buffersToRescan_ = 0;
}

void NoiseReduction::configure(int sampleRate) {
    rate_ = sampleRate;
    const double blockS = static_cast<double>(kBlockSize) / sampleRate;
    smoothing_ = std::exp(-blockS / kPowerTimeS);
    priorWeight_ = std::exp(-blockS / kPriorTimeS);
    subWindowLength_ = std::max(1, static_cast<int>(std::lround(kSubWindowS / blockS)));
    reset();
}

// The bins where the mask passes (within 30 dB of its peak), with |H|^2. Bins that leave
// the pass band start afresh when they return. The mask is the chain's own copy of the
// designed filter (it changes only between buffers), read plainly; four running maxima
// let the peak search run on whole vectors.
void NoiseReduction::findPassBand(const ComplexD* mask) {
    double peaks[4] = {0.0, 0.0, 0.0, 0.0};
    for (int k = 0; k < kFftSize; k += 4) {
        for (int j = 0; j < 4; ++j) {
            const ComplexD h = mask[k + j];
            const double p = h.re * h.re + h.im * h.im;
            maskPower_[k + j] = p;
            peaks[j] = peaks[j] > p ? peaks[j] : p;
        }
    }
    const double peak = std::max(std::max(peaks[0], peaks[1]), std::max(peaks[2], peaks[3]));
    passBand_.clear();
    const double threshold = peak * kPassBandFloor;
    for (int k = 0; k < kFftSize; ++k) {
        if (maskPower_[k] > threshold) passBand_.push_back(k);
        else known_[k] = 0;
    }
}

void NoiseReduction::trackNoise() {
    const bool subWindowEnds = ++subWindowCount_ >= subWindowLength_;
    for (int k : active_) {
        const double q = power_[k];
        if (!known_[k]) {
            known_[k] = 1;
            smoothed_[k] = currentMin_[k] = ringFloor_[k] = q;
            for (int u = 0; u < kSubWindows; ++u) ringMin_[u * kFftSize + k] = q;
            cleanPower_[k] = 0.0;
            applied_[k] = gainFloor_;
        } else {
            smoothed_[k] = smoothing_ * smoothed_[k] + (1.0 - smoothing_) * q;
            currentMin_[k] = std::min(currentMin_[k], smoothed_[k]);
        }
        noise_[k] = kMinimumBias * std::min(currentMin_[k], ringFloor_[k]);
        if (subWindowEnds) {
            ringMin_[ringIndex_ * kFftSize + k] = currentMin_[k];
            currentMin_[k] = std::numeric_limits<double>::max();
            double floor = ringMin_[k];
            for (int u = 1; u < kSubWindows; ++u) floor = std::min(floor, ringMin_[u * kFftSize + k]);
            ringFloor_[k] = floor;
        }
    }
    if (subWindowEnds) {
        subWindowCount_ = 0;
        ringIndex_ = (ringIndex_ + 1) % kSubWindows;
    }

    if (active_.empty()) return;
    // No more than four times the pass band's 10th percentile: near a strong carrier every
    // bin of its group is above the noise.
    bandScratch_.clear();
    for (int k : active_) bandScratch_.push_back(smoothed_[k]);
    const auto low = bandScratch_.begin() +
                     static_cast<std::ptrdiff_t>(kBandQuantile * static_cast<double>(bandScratch_.size()));
    std::nth_element(bandScratch_.begin(), low, bandScratch_.end());
    const double bandCeiling = kBandQuantileFactor * *low;

    // No more than twice the median of the bin's group of 32 (over its pass-band bins).
    for (std::size_t first = 0; first < active_.size();) {
        const int group = active_[first] / kGroup;
        std::size_t last = first;
        groupScratch_.clear();
        while (last < active_.size() && active_[last] / kGroup == group)
            groupScratch_.push_back(smoothed_[active_[last++]]);
        auto middle = groupScratch_.begin() + static_cast<std::ptrdiff_t>(groupScratch_.size() / 2);
        std::nth_element(groupScratch_.begin(), middle, groupScratch_.end());
        const double ceiling = std::min(kGroupMedianFactor * *middle, bandCeiling);
        for (std::size_t i = first; i < last; ++i)
            noise_[active_[i]] = std::min(noise_[active_[i]], ceiling);
        first = last;
    }

}

void NoiseReduction::computeGains() {
    for (int k : active_) {
        const double n = noise_[k];
        if (!(n > 0.0)) {
            gain_[k] = 1.0;
            continue;
        }
        // One division for both ratios while the noise is a normal number; a noise estimate
        // that has faded into the subnormal range (after a stretch of near silence) has no
        // finite reciprocal and takes two. The prior is capped far beyond where the gain is 1
        // to every digit: an infinite one would make the gain NaN.
        double posterior, prior;
        if (n >= std::numeric_limits<double>::min()) {
            const double perNoise = 1.0 / n;
            posterior = power_[k] * perNoise;
            prior = priorWeight_ * cleanPower_[k] * perNoise +
                    (1.0 - priorWeight_) * std::max(posterior - 1.0, 0.0);
        } else {
            posterior = power_[k] / n;
            prior = priorWeight_ * cleanPower_[k] / n + (1.0 - priorWeight_) * std::max(posterior - 1.0, 0.0);
        }
        prior = std::min(prior, kLargestRatio);
        gain_[k] = std::max(prior / (1.0 + prior), gainFloor_);
    }
    // Widen (maximum over +-kWiden bins), then smooth (mean over +-kSmooth bins);
    // neighbours outside the pass band count at the floor. Indices wrap: bin 4095 lies
    // next to bin 0. The values a bin reads are laid out once over the active bins' span
    // and its margins (span_[i] holds bin base + i, wrapped), so that each is looked up
    // once rather than by every neighbour.
    if (active_.empty()) return;
    constexpr int kMargin = kWiden > kSmooth ? kWiden : kSmooth;
    const int base = active_.front() - kMargin;
    const int count = active_.back() + kMargin + 1 - base;
    span_.resize(static_cast<std::size_t>(count));
    auto layOut = [&](const std::vector<double>& values) {
        for (int i = 0; i < count; ++i) {
            const int k = (base + i) & (kFftSize - 1);
            span_[i] = known_[k] ? values[k] : gainFloor_;
        }
    };
    layOut(gain_);
    for (int k : active_) {
        // Only a bin that holds signal (gain above kSignalGain) lends its gain to its
        // neighbours: chance peaks of the noise stay where they are.
        const double* near = span_.data() + (k - base);
        double g = gain_[k];
        for (int d = -kWiden; d <= kWiden; ++d) {
            const double n = near[d];
            if (n > kSignalGain) g = std::max(g, n);
        }
        widened_[k] = g;
    }
    layOut(widened_);
    for (int k : active_) {
        const double* near = span_.data() + (k - base);
        double sum = 0.0;
        for (int d = -kSmooth; d <= kSmooth; ++d) sum += near[d];
        const double g = sum / (2 * kSmooth + 1);
        // The clean power for the next buffer's prior follows the bin's own gain.
        cleanPower_[k] = gain_[k] * gain_[k] * power_[k];
        // A falling gain follows with the power's time constant, a rising one at once:
        // gains that flicker from buffer to buffer would chop a steady tone at the
        // buffer rate.
        smoothedGain_[k] = std::max(g, smoothing_ * applied_[k] + (1.0 - smoothing_) * g);
    }
}

void NoiseReduction::process(ComplexD* spectrum, const ComplexD* mask, int sampleRate) {
    if (sampleRate <= 0) return;
    if (sampleRate != rate_) configure(sampleRate);

    if (--buffersToRescan_ <= 0) {
        findPassBand(mask);
        buffersToRescan_ = kRescanBuffers;
    }
    // The removed sideband is exactly zero: not part of the signal.
    active_.clear();
    for (int k : passBand_) {
        const double p = spectrum[k].re * spectrum[k].re + spectrum[k].im * spectrum[k].im;
        if (p > 0.0) {
            power_[k] = p / maskPower_[k];
            active_.push_back(k);
        } else {
            known_[k] = 0;
        }
    }

    trackNoise();
    computeGains();
    for (int k : active_) {
        const double g = smoothedGain_[k];
        spectrum[k] = {spectrum[k].re * g, spectrum[k].im * g};
        applied_[k] = g;
    }
}

} // namespace kv
