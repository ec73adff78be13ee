/*
 * Works out the receiver's signal processing steps directly from their formulas, as plain
 * reference values for checking faster versions. The transform functions and the two-block
 * spectrum go through one direct sum, which costs about 16.8 million terms at 4096 points. The
 * sample loops keep no hidden state: what must survive a block goes through reference arguments or
 * return values. Noise reduction, carrier loops and image correction keep theirs in their objects,
 * so their blocks must arrive in signal order, and an image correction update must come before the
 * apply that is to use its estimates.
 */
#include "dsp/reference/Twins.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <vector>

#include "dsp/BlockSize.h"
#include "dsp/OutputConversion.h"

namespace kv::twin {
namespace {

using Complex = std::complex<double>;

// The plain sum over every point. Point m of bin k turns by the (k m mod n)-th of the n
// roots of unity, each computed once from the C library's cosine and sine.
std::vector<Complex> transform(const std::vector<Complex>& x, double sign) {
    const std::size_t n = x.size();
    // A table of n roots keeps each angle below one full turn, so no rounding builds up as it
    // would by repeated rotation. With n = 16, k = 5 and m = 7 the product 35 picks root 3.
    std::vector<Complex> root(n);
    for (std::size_t r = 0; r < n; ++r) {
        const double angle = sign * 2.0 * std::numbers::pi * static_cast<double>(r) / static_cast<double>(n);
        root[r] = {std::cos(angle), std::sin(angle)};
    }
    std::vector<Complex> out(n);
    for (std::size_t k = 0; k < n; ++k) {
        double re = 0.0, im = 0.0;  // the products written out: std::complex's checks for
        for (std::size_t m = 0; m < n; ++m) {  // infinities would make it a call per term
            const Complex& w = root[(k * m) % n];
            re += x[m].real() * w.real() - x[m].imag() * w.imag();
            im += x[m].real() * w.imag() + x[m].imag() * w.real();
        }
        out[k] = {re, im};
    }
    return out;
}

std::vector<Complex> toComplex(const ComplexD* x, int n) {
    std::vector<Complex> v(n);
    for (int i = 0; i < n; ++i) v[i] = {x[i].re, x[i].im};
    return v;
}

} // namespace

// Works in place, which is possible because the sum is built in a separate vector before data is
// overwritten. The size is 4^power, so power 6 gives 4096 points, and only the inverse divides by
// n.
void dft(int power, int inverse, ComplexD* data) {
    const int n = 1 << (2 * power);
    const std::vector<Complex> out = transform(toComplex(data, n), inverse ? 1.0 : -1.0);
    const double scale = inverse ? 1.0 / n : 1.0;
    for (int k = 0; k < n; ++k) data[k] = {scale * out[k].real(), scale * out[k].imag()};
}

void realDft(int power, const double* x, ComplexD* out) {
    const int n = 1 << (2 * power);
    std::vector<Complex> v(n);
    for (int i = 0; i < n; ++i) v[i] = x[i];
    const std::vector<Complex> X = transform(v, -1.0);
    for (int k = 0; k < n; ++k) out[k] = {X[k].real(), X[k].imag()};
}

// The first half of the inverse transform is added to the tail of the previous call and the second
// half becomes the new tail. Within an index, y must be formed before tail is overwritten. The
// caller keeps tail between blocks; the spectrum is not changed.
void inverseDftOverlapAdd(int power, const ComplexD* spectrum, ComplexD* tail, ComplexD* y) {
    const int n = 1 << (2 * power), half = n / 2;
    const std::vector<Complex> x = transform(toComplex(spectrum, n), 1.0);
    for (int i = 0; i < half; ++i) {
        y[i] = {x[i].real() / n + tail[i].re, x[i].imag() / n + tail[i].im};
        tail[i] = {x[half + i].real() / n, x[half + i].imag() / n};
    }
}

// Each value has the estimate from before it subtracted, and only then moves the estimate. With
// estimate 0, k = 1/60 and a constant input of 60, the outputs start 60, 59 as the estimate goes
// 0, 1. The caller must pass the returned estimate into the next block; stride 2 walks one part of
// an interleaved complex array.
double removeRunningDc(double* x, int count, int stride, double estimate, double k) {
    double d = estimate;
    for (int n = 0; n < count; ++n) {
        const double v = x[stride * n];
        x[stride * n] = v - d;
        d = d * (1.0 - k) + v * k;
    }
    return d;
}

void biquadBlock(Biquad& f, double* x) {
    for (int n = 0; n < kBlockSize; ++n) x[n] = f.process(x[n]);
}

void spectrumOfTwoBlocks(const ComplexD* firstBlock, const ComplexD* secondBlock, ComplexD* out) {
    const double b = 2.0 * std::numbers::pi / kBlockSize;
    std::vector<Complex> z(kFftSize);
    for (int j = 0; j < kBlockSize; ++j) {
        // The weight runs from 0 at the first block's start to 2 in its middle and back towards 0.
        // The second block uses j + 1, so its weight reaches exactly one full turn, and thus 0, at
        // its last sample.
        z[j] = (1.0 - std::cos(b * j)) * Complex(firstBlock[j].re, firstBlock[j].im);
        z[kBlockSize + j] = (1.0 - std::cos(b * (j + 1))) * Complex(secondBlock[j].re, secondBlock[j].im);
    }
    const std::vector<Complex> Z = transform(z, -1.0);
    for (int k = 0; k < kFftSize; ++k) out[k] = {Z[k].real(), Z[k].imag()};
}

void correctCapture(const int16_t* frames, int count, const IqCorrection& c, double& previous,
                    ComplexD* iq) {
    const double phi = c.phaseDeg * kPhaseUnitRad;
    for (int n = 0; n < count; ++n) {
        const double L = frames[2 * n], R = frames[2 * n + 1];
        double i = 0.0, q = 0.0;  // I, and Q before the receiver's sign
        if (c.delay == 0) {
            i = c.gain * L;
            q = R;
        } else if (c.delay > 0) {  // I one sample late
            i = c.gain * previous;
            q = R;
            previous = L;
        } else {                   // Q one sample late
            i = c.gain * L;
            q = previous;  // carried with its sign turned, as the receiver's
            previous = -R;
        }
        // Q = -(R / cos(phi) + tan(phi) I)
        iq[n] = {i, -(q / std::cos(phi) + std::tan(phi) * i)};
    }
}

void correctRecorded(const int16_t* frames, int count, const IqCorrection& c, double& previous,
                     ComplexD* iq) {
    // Unlike the live capture, Q keeps its sign here and the phase correction is not used. Without
    // a delay the samples pass unchanged and previous is left alone.
    for (int n = 0; n < count; ++n) {
        const double L = frames[2 * n], R = frames[2 * n + 1];
        if (c.delay == 0) {
            iq[n] = {L, R};
        } else {
            iq[n] = {c.gain * previous, R};
            previous = L;
        }
    }
}

void peakAndEnergy(const double* x, int count, double& peak, double& energy) {
    peak = 0.0;
    energy = 0.0;
    for (int n = 0; n < count; ++n) {
        if (std::fabs(x[n]) > peak) peak = std::fabs(x[n]);
        energy += x[n] * x[n];
    }
}

void toOutputFrames(double* L, double* R, double k, int16_t* frames) {
    const auto convert = [k](double& v) {
        // The scaled and limited value is also written back, so L and R change along with the
        // frames. The product is tested for not-a-number because clamp would let it through and
        // its conversion to an integer is undefined; this also catches 0 times infinity.
        // Truncation goes towards zero, so -1.9 gives -1, and -32768 cannot occur.
        v = std::isnan(k * v) ? 0.0 : std::clamp(k * v, -32767.0, 32767.0);
        return static_cast<int16_t>(std::trunc(v));
    };
    for (int n = 0; n < kOutputBlock; ++n) {
        frames[2 * n] = convert(L[n]);
        frames[2 * n + 1] = convert(R[n]);
    }
}

void envelope(const ComplexD* y, int count, double* out) {
    // hypot avoids the overflow and underflow that squaring very large or very small parts would
    // bring.
    for (int n = 0; n < count; ++n) out[n] = std::hypot(y[n].re, y[n].im);
}

void discriminate(const ComplexD* y, int count, ComplexD previous, double* out, double* aux) {
    Complex before(previous.re, previous.im);
    for (int n = 0; n < count; ++n) {
        const Complex x(y[n].re, y[n].im);
        // The imaginary part is |x| |before| times the sine of the phase step, positive when the
        // phase falls. Dividing by |x|^2 leaves the ratio of the magnitudes in the result: before
        // = i and x = 1 give 16384. A zero sample has no phase and yields 0.
        out[n] = std::norm(x) != 0.0 ? 16384.0 * std::imag(std::conj(x) * before) / std::norm(x) : 0.0;
        aux[n] = std::abs(x);
        before = x;
    }
}

} // namespace kv::twin

namespace kv::twin {

// The gain floor runs from -6 dB at strength 0 (factor 0.50) to -26 dB at strength 1 (factor
// 0.05); strengths outside 0..1 are limited first.
NoiseReduction::NoiseReduction(double strength)
    : floor_(std::pow(10.0, (-6.0 - 20.0 * std::clamp(strength, 0.0, 1.0)) / 20.0)), maskPower_(kBins),
      power_(kBins), smoothed_(kBins), currentMin_(kBins), ringFloor_(kBins), noise_(kBins), cleanPower_(kBins),
      gain_(kBins, 1.0), widened_(kBins, 1.0), applied_(kBins, 1.0), ring_(kSubWindows, std::vector<double>(kBins)),
      known_(kBins, false) {}

void NoiseReduction::process(ComplexD* spectrum, const ComplexD* mask, int sampleRate) {
    if (sampleRate <= 0) return;
    // The time constants are in seconds, so a new rate recomputes the per-block factors and drops
    // all history. At 48000 Hz a block of 2048 lasts 42.7 ms, giving smoothing 0.653, prior weight
    // 0.948 and sub-windows of 9 buffers. The zeroed rescan counter forces a fresh pass band in
    // this same call.
    if (sampleRate != rate_) {
        rate_ = sampleRate;
        const double blockS = static_cast<double>(kBlockSize) / sampleRate;
        smoothing_ = std::exp(-blockS / 0.1);
        priorWeight_ = std::exp(-blockS / 0.8);
        subWindowLength_ = std::max(1, static_cast<int>(std::lround(0.375 / blockS)));
        std::fill(known_.begin(), known_.end(), false);
        std::fill(noise_.begin(), noise_.end(), 0.0);
        subWindowCount_ = ringIndex_ = buffersToRescan_ = 0;
    }
    // The pass band: within 30 dB of the mask's peak, looked up every 8 buffers.
    if (--buffersToRescan_ <= 0) {
        double peak = 0.0;
        for (int k = 0; k < kBins; ++k) {
            maskPower_[k] = mask[k].re * mask[k].re + mask[k].im * mask[k].im;
            peak = std::max(peak, maskPower_[k]);
        }
        passBand_.clear();
        for (int k = 0; k < kBins; ++k) {
            // The comparison must stay strict: with an all-zero mask the peak is 0 and no bin
            // passes, so the later division by maskPower_ cannot meet a zero. Bins that leave the
            // band lose their history and start afresh if they return.
            if (maskPower_[k] > peak * 1e-3) passBand_.push_back(k);
            else known_[k] = false;
        }
        buffersToRescan_ = kRescanBuffers;
    }
    std::vector<int> active;
    for (int k : passBand_) {
        const double p = spectrum[k].re * spectrum[k].re + spectrum[k].im * spectrum[k].im;
        if (p > 0.0) {
            // Dividing by the mask's power undoes the filter's slope, so edge bins compare fairly
            // with those in the flat part: power 4 under mask power 0.01 counts as 400. Bins
            // without power drop out and stay untouched in the spectrum.
            power_[k] = p / maskPower_[k];
            active.push_back(k);
        } else {
            known_[k] = false;
        }
    }
    // The floor: three times the smallest smoothed power of the last 8 sub-windows.
    const bool subWindowEnds = ++subWindowCount_ >= subWindowLength_;
    for (int k : active) {
        if (!known_[k]) {
            known_[k] = true;
            // A new bin fills its whole ring with its present power; stale or zero entries would
            // otherwise set its minimum for several sub-windows.
            smoothed_[k] = currentMin_[k] = ringFloor_[k] = power_[k];
            for (auto& window : ring_) window[k] = power_[k];
            cleanPower_[k] = 0.0;
            applied_[k] = floor_;
        } else {
            smoothed_[k] = smoothing_ * smoothed_[k] + (1.0 - smoothing_) * power_[k];
            currentMin_[k] = std::min(currentMin_[k], smoothed_[k]);
        }
        noise_[k] = 3.0 * std::min(currentMin_[k], ringFloor_[k]);
        if (subWindowEnds) {
            // The closing minimum is stored only after noise_ has used it. The largest double then
            // makes the next smoothed value the new minimum, while ringFloor_ carries the older
            // sub-windows.
            ring_[ringIndex_][k] = currentMin_[k];
            currentMin_[k] = std::numeric_limits<double>::max();
            ringFloor_[k] = ring_[0][k];
            for (const auto& window : ring_) ringFloor_[k] = std::min(ringFloor_[k], window[k]);
        }
    }
    if (subWindowEnds) {
        subWindowCount_ = 0;
        ringIndex_ = (ringIndex_ + 1) % kSubWindows;
    }
    // Returning only here lets the sub-window count advance through silent buffers as well.
    if (active.empty()) return;
    // No more than four times the band's 10th percentile, nor twice its group's median.
    std::vector<double> band;
    for (int k : active) band.push_back(smoothed_[k]);
    std::sort(band.begin(), band.end());
    // The index is truncated: 50 active bins give entry 5, and fewer than 10 give the smallest.
    // This ceiling matters for a steady carrier, whose minimum never dips and would otherwise pass
    // for noise.
    const double bandCeiling = 4.0 * band[static_cast<std::size_t>(0.1 * static_cast<double>(band.size()))];
    for (std::size_t first = 0; first < active.size();) {
        std::size_t last = first;
        std::vector<double> group;
        // Groups follow absolute bin numbers, so their borders stay put when the band moves. This
        // relies on active being in ascending order.
        while (last < active.size() && active[last] / kGroup == active[first] / kGroup)
            group.push_back(smoothed_[active[last++]]);
        std::sort(group.begin(), group.end());
        const double ceiling = std::min(2.0 * group[group.size() / 2], bandCeiling);
        for (std::size_t i = first; i < last; ++i) noise_[active[i]] = std::min(noise_[active[i]], ceiling);
        first = last;
    }
    // The Wiener gain of the decision-directed prior, not below the floor.
    for (int k : active) {
        if (!(noise_[k] > 0.0)) {
            gain_[k] = 1.0;
            continue;
        }
        const double posterior = power_[k] / noise_[k];
        // The prior mixes the last buffer's cleaned power with this buffer's excess over the
        // noise. At 48000 Hz, a bin with no cleaned power and a posterior of 5 gets 0.052 * 4 =
        // 0.21, a gain of about 0.17. A prior of 0 passes through infinity to gain 0 and lands on
        // the floor.
        const double prior = priorWeight_ * cleanPower_[k] / noise_[k] +
                             (1.0 - priorWeight_) * std::max(posterior - 1.0, 0.0);
        gain_[k] = std::max(1.0 / (1.0 + 1.0 / prior), floor_);  // prior / (1 + prior), 1 at infinity
    }
    // Widened by the neighbours within 2 bins that hold signal, then their mean over +-2
    // bins (a neighbour without history counts at the floor); a falling gain follows slowly.
    const auto at = [&](const std::vector<double>& values, int k) {
        // The mask wraps bin -1 to the last bin, which needs kBins to be a power of two.
        const int j = k & (kBins - 1);
        return known_[j] ? values[j] : floor_;
    };
    for (int k : active) {
        double g = gain_[k];
        for (int d = -2; d <= 2; ++d)
            if (at(gain_, k + d) > 0.5) g = std::max(g, at(gain_, k + d));
        widened_[k] = g;
    }
    // This is a separate pass because the mean reads widened_ on both sides. With gain 0.9 at bin
    // 100 and 0.158 around it, bins 98 to 102 widen to 0.9 and bin 102 then averages (3 * 0.9 + 2
    // * 0.158) / 5 = 0.60.
    for (int k : active) {
        double sum = 0.0;
        for (int d = -2; d <= 2; ++d) sum += at(widened_, k + d);
        const double g = sum / 5.0;
        // The next prior is fed from the gain before widening, so the spreading does not feed back
        // on itself.
        cleanPower_[k] = gain_[k] * gain_[k] * power_[k];
        // A rise takes effect at once. A fall from 1 towards 0.2 gives 0.72 after one buffer at
        // 48000 Hz.
        applied_[k] = std::max(g, smoothing_ * applied_[k] + (1.0 - smoothing_) * g);
        spectrum[k] = {spectrum[k].re * applied_[k], spectrum[k].im * applied_[k]};
    }
}

} // namespace kv::twin

namespace kv::twin {
namespace {

double wrap(double phi) {
    constexpr double kPi = std::numbers::pi;
    // Removes at most one turn, which suffices because both loops move the phase by no more than
    // about 0.02 rad per sample.
    if (phi > kPi) phi -= 2.0 * kPi;
    if (phi < -kPi) phi += 2.0 * kPi;
    return phi;
}

} // namespace

// The phase-locked loop: it turns phi until Q = 0; the output is I. The accumulator
// smooths the phase step per sample.
void CarrierLoops::sync(const std::vector<ComplexD>& y, std::vector<double>& out) {
    for (int n = 0; n < kBlockSize; ++n) {
        const double s = std::sin(phase), c = std::cos(phase);
        const double i = s * y[n].re - c * y[n].im, q = s * y[n].im + c * y[n].re;
        out[n] = i;
        const double power = i * i + q * q;
        if (power != 0.0) {
            const double f = accumulator - (lastQ * i - lastI * q) / power;
            accumulator = f - f / 10000.0;
            phase = wrap(phase + 0.02 * q / std::hypot(i, q));
        }
        lastI = i;
        lastQ = q;
    }
}

// The C-QUAM loop: its step moves against Q and decays; g follows |y| / (2 I).
void CarrierLoops::cquam(const std::vector<ComplexD>& y, std::vector<double>& right, std::vector<double>& left) {
    // The display points are scaled by the previous block's peak, since this block's is not known
    // until its end. A block that grows louder can exceed that peak, hence the limits at 1.
    const double scale = blockMax;
    blockMax = 0.0;
    for (int n = 0; n < kBlockSize; ++n) {
        const double s = std::sin(phase), c = std::cos(phase);
        const double i = y[n].re * c - s * y[n].im, q = c * y[n].im + s * y[n].re;
        const double magnitude = std::hypot(i, q);
        blockMax = std::max(blockMax, magnitude);
        points[n] = scale > 0.01 ? ComplexD{std::clamp(i / scale, -1.0, 1.0), std::clamp(q / scale, -1.0, 1.0)}
                                 : ComplexD{0.0, 0.0};
        if (magnitude != 0.0) step -= 8.1e-05 * q / magnitude;
        step = std::clamp(step - step * 0.0001, -0.02, 0.02);
        phase = wrap(phase + step);
        const double r = i != 0.0 ? std::clamp(magnitude / i, 0.8, 2.82) : 1.0;
        g += (r * 0.5 - g) * 0.05;
        left[n] = g * (i + q);
        right[n] = g * (i - q);
        control[n] = g * (i - 2.0 * (i + q));
    }
}

} // namespace kv::twin

namespace kv::twin {

void ImageCorrection::update(const ComplexD* X) {
    slot = (slot + 1) % kSlots;
    std::vector<double> p(kBins), q(kBins), e(kBins);
    for (int n = 0; n < kBins; ++n) {
        // The modulo makes bin 0 its own mirror; without it the index would be one past the end.
        const Complex xn(X[n].re, X[n].im), xm(X[(kFftSize - n) % kFftSize].re, X[(kFftSize - n) % kFftSize].im);
        p[n] = std::real(xn * xm);
        q[n] = std::imag(xn * xm);
        e[n] = std::norm(xn + std::conj(xm));
    }
    double sp = 0.0, sq = 0.0, se = 0.0;
    for (int n = 0; n < kBins; ++n) {
        int lo = n - 32, hi = n + 32;
        // At the low end the window slides up and keeps its 64 bins (bin 0 uses 0 to 63); at the
        // high end it is cut short instead.
        if (lo < 0) {
            hi -= lo;
            lo = 0;
        }
        hi = std::min(hi, kBins - 1);
        double wp = 0.0, wq = 0.0, we = 0.0;
        for (int k = lo; k < hi; ++k) {
            wp += p[k];
            wq += q[k];
            we += e[k];
        }
        // The 0.3 carries over from the bin below, not from an earlier update. All three sums are
        // smoothed alike, so their ratios keep their scale.
        sumP[n] = sp = 0.3 * sp + wp;
        sumQ[n] = sq = 0.3 * sq + wq;
        sumE[n] = se = 0.3 * se + we;
        // The values a = 1 and b = 0 mean no correction, and stand wherever the bins are empty or
        // the estimate is not finite. The limits on the root and the arcsine absorb rounding past
        // their domains.
        double a = 1.0, b = 0.0;
        if (se > 0.0) {
            a = std::sqrt(std::max(1.0 - 4.0 * sp / se, 0.0));
            b = a > 0.0 ? std::asin(std::clamp(-2.0 * (sq / se) / a, -1.0, 1.0)) : 0.0;
            if (!std::isfinite(a) || !std::isfinite(b)) a = 1.0, b = 0.0;
        }
        historyA[slot * kBins + n] = a;
        historyB[slot * kBins + n] = b;
    }
    imageCoefficients(historyA.data(), historyB.data(), c1.data(), c2.data());
}

void ImageCorrection::apply(ComplexD* X, int firstBin) const {
    // Bin 0 is skipped whatever firstBin says, as its m would lie outside the spectrum. Both bins
    // of a pair are read before either is written, because each result needs both old values.
    for (int n = std::max(firstBin, 1); n < kBins; ++n) {
        const int m = kFftSize - n;
        const Complex xn(X[n].re, X[n].im), xm(X[m].re, X[m].im), k1(c1[n].re, c1[n].im), k2(c2[n].re, c2[n].im);
        const Complex yn = k1 * xn - k2 * std::conj(xm), ym = std::conj(k1) * xm - k2 * std::conj(xn);
        X[n] = {yn.real(), yn.imag()};
        X[m] = {ym.real(), ym.imag()};
    }
}

void imageCoefficients(const double* historyA, const double* historyB, ComplexD* c1, ComplexD* c2) {
    constexpr int kBins = ImageCorrection::kBins, kSlots = ImageCorrection::kSlots;
    for (int n = 0; n < kBins; ++n) {
        double a = 0.0, b = 0.0;
        for (int s = 0; s < kSlots; ++s) {
            a += historyA[s * kBins + n];
            b += historyB[s * kBins + n];
        }
        // A plain mean of the angles works because each arcsine lies within a quarter turn of 0,
        // so none wraps. Means a = 1.2 and b = 0 give c1 = 1.1 and c2 = -0.1; a = 1 and b = 0 give
        // 1 and 0, which leaves a spectrum as it was.
        a /= kSlots;
        b /= kSlots;
        c1[n] = {(1.0 + a * std::cos(b)) / 2.0, -std::sin(b) / 2.0};
        c2[n] = {(1.0 - a * std::cos(b)) / 2.0, -std::sin(b) / 2.0};
    }
}

} // namespace kv::twin
