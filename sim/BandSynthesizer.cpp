/*
 * Gives each station a voice: a table with one period of its complex envelope, a phase step and,
 * for Morse, a keyer. Rendering goes through the voices and adds envelope times carrier to the
 * caller's buffer. Voices outside the band add nothing, but their phase and keyer still move on,
 * so the modulation stays in time. This state carries over between calls, so successive blocks
 * join without a jump.
 */
#include "sim/BandSynthesizer.h"

#include <cmath>
#include <numbers>
#include <numeric>
#include <random>

namespace kv::sim {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kTwoTo32 = 4294967296.0;
constexpr int kToneTableBits = 10;  // 1024 points per period: interpolation error below -120 dB
constexpr int kNoiseTableBits = 16; // 65536 samples of the DRM-like block, read one per sample
constexpr uint32_t kNoiseSeed = 210;

using Complex = std::complex<double>;

// In-place radix-2 FFT, sign -1 forward, +1 inverse (unscaled). Used once per rate to
// build the noise block, never per buffer.
void fftInPlace(std::vector<Complex>& x, int sign) {
    const size_t n = x.size();
    // Bit-reversal needs a power-of-two length. j counts with the carry running down from the top
    // bit: for n = 8, i = 1, 2, 3 gives j = 4, 2, 6. Testing i < j swaps each pair once instead of
    // swapping it back.
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(x[i], x[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const Complex w = std::polar(1.0, sign * 2 * kPi / static_cast<double>(len));
        for (size_t i = 0; i < n; i += len) {
            Complex wk = 1.0;
            for (size_t k = 0; k < len / 2; ++k) {
                const Complex a = x[i + k];
                const Complex b = x[i + k + len / 2] * wk;
                x[i + k] = a + b;
                x[i + k + len / 2] = a - b;
                wk *= w;
            }
        }
    }
}

// Flat band of noise `widthHz` wide around 0 Hz with random phases, r.m.s. 1, one period
// of 2^kNoiseTableBits samples (about 1.4 s at 48000 Hz).
std::vector<Complex> noiseBlock(double widthHz, int sampleRate) {
    const size_t n = size_t{1} << kNoiseTableBits;
    std::vector<Complex> bins(n);
    std::mt19937 random(kNoiseSeed);
    std::uniform_real_distribution<double> angle(0.0, 2 * kPi);
    const double binHz = static_cast<double>(sampleRate) / static_cast<double>(n);
    const int half = static_cast<int>(widthHz / 2 / binHz);
    // Negative k wraps to the upper bins, where the transform expects negative frequencies: -1
    // lands in bin 65535. At 48000 Hz a bin is 0.732 Hz, so a width of 10000 Hz fills k = -6826 to
    // 6826.
    for (int k = -half; k <= half; ++k) bins[(k + n) % n] = std::polar(1.0, angle(random));
    fftInPlace(bins, +1);
    double power = 0;
    for (const Complex& c : bins) power += std::norm(c);
    const double scale = 1.0 / std::sqrt(power / static_cast<double>(n));
    for (Complex& c : bins) c *= scale;
    return bins;
}

// One period of an envelope that is a function of the tone phase theta.
template <class F>
std::vector<Complex> tonePeriod(F envelope) {
    const size_t n = size_t{1} << kToneTableBits;
    std::vector<Complex> table(n);
    for (size_t i = 0; i < n; ++i) table[i] = envelope(2 * kPi * static_cast<double>(i) / static_cast<double>(n));
    return table;
}

uint32_t phaseStep(double hz, int sampleRate) {
    // The full 32-bit range is one period, so overflow of the phase is the wrap. 1000 Hz at 48000
    // Hz gives 89478485.
    return static_cast<uint32_t>(std::llround(hz / sampleRate * kTwoTo32));
}

} // namespace

BandSynthesizer::BandSynthesizer(int sampleRate, std::span<const Station> stations)
    : sampleRate_(sampleRate) {
    voices_.reserve(stations.size());
    for (const Station& s : stations) {
        Voice v;
        // Only the address is kept, so the caller's stations must outlive this object and stay in
        // place.
        v.station = &s;
        v.amplitude = 32767.0 * std::pow(10.0, s.levelDb / 20);
        v.tableBits = kToneTableBits;
        double periodHz = s.toneHz;
        switch (s.content) {
        case Content::Carrier:
        case Content::Morse:
            v.table = tonePeriod([](double) { return Complex(1.0); });
            // A zero rate makes the step zero: the phase stays at entry 0 and the envelope is a
            // constant 1.
            periodHz = 0;
            if (s.content == Content::Morse)
                v.keyer = std::make_unique<MorseKeyer>(s.text ? s.text : "", s.wordsPerMinute, sampleRate);
            break;
        case Content::AmTone:
            v.table = tonePeriod([m = s.depth](double t) { return Complex(1.0 + m * std::cos(t)); });
            break;
        case Content::UsbTone:
            v.table = tonePeriod([](double t) { return std::polar(1.0, t); });
            break;
        case Content::LsbTone:
            v.table = tonePeriod([](double t) { return std::polar(1.0, -t); });
            break;
        case Content::FmTone:
            // Deviation over tone frequency is the modulation index: the slope of beta * sin(t)
            // then swings the frequency by exactly deviationHz either way.
            v.table = tonePeriod([beta = s.deviationHz / s.toneHz](double t) {
                return std::polar(1.0, beta * std::sin(t));
            });
            break;
        case Content::CquamStereo: {
            // Both tones are harmonics of their greatest common divisor: one table period.
            const long left = std::lround(s.toneHz), right = std::lround(s.secondToneHz);
            // Tones are rounded to whole hertz first. With 400 and 600 Hz the table repeats at 200
            // Hz and holds harmonics 2 and 3, so both close without a jump.
            periodHz = static_cast<double>(std::gcd(left, right));
            const double hl = static_cast<double>(left) / periodHz, hr = static_cast<double>(right) / periodHz;
            v.table = tonePeriod([d = s.depth, hl, hr](double t) {
                const double l = d * std::cos(hl * t), r = d * std::cos(hr * t);
                // Envelope 1 + L + R, phase that of the quadrature pair (1 + L + R, L - R).
                return std::polar(1.0 + l + r, std::atan2(l - r, 1.0 + l + r));
            });
            break;
        }
        case Content::DrmNoise:
            v.table = noiseBlock(s.widthHz, sampleRate);
            v.tableBits = kNoiseTableBits;
            // This rate makes the step exactly 65536, one table entry per sample with no fraction,
            // so the noise is read without interpolation.
            periodHz = static_cast<double>(sampleRate) / static_cast<double>(size_t{1} << kNoiseTableBits);
            break;
        }
        // The last index reads one entry beyond the period; the copy of the first entry makes that
        // interpolation run into the next period.
        v.table.push_back(v.table.front()); // guard entry for the interpolation
        v.step = phaseStep(periodHz, sampleRate);
        voices_.push_back(std::move(v));
    }
}

bool BandSynthesizer::audible(const Station& s, double loHz) const {
    return std::abs(s.frequencyHz - loHz) + halfWidthHz(s) < 0.46 * sampleRate_;
}

void BandSynthesizer::render(double loHz, double gain, Complex* out, int frames) {
    for (Voice& v : voices_) {
        if (!audible(*v.station, loHz)) {
            // The product cut to 32 bits equals adding the step once per frame with wrap-around,
            // as renderVoice does. The carrier is not advanced and later resumes from its last
            // phase.
            v.phase += static_cast<uint32_t>(static_cast<uint64_t>(v.step) * static_cast<uint64_t>(frames));
            if (v.keyer) v.keyer->skip(frames);
            continue;
        }
        const double offsetHz = v.station->frequencyHz - loHz;
        // A retune changes only the rotation per sample; the carrier keeps its phase, so the
        // signal does not jump. The initial 1e300 forces the first calculation.
        if (offsetHz != v.offsetHz) {
            v.offsetHz = offsetHz;
            v.rotation = std::polar(1.0, 2 * kPi * offsetHz / sampleRate_);
        }
        renderVoice(v, gain, out, frames);
    }
}

void BandSynthesizer::renderVoice(Voice& v, double gain, Complex* out, int frames) {
    // Written out in real arithmetic: std::complex products go through a NaN-checking
    // library call that costs more than the whole loop body.
    const int shift = 32 - v.tableBits;
    // The top tableBits of the phase select the entry and the rest is the fraction. With 10 bits
    // the shift is 22, so phase 0x80000000 reads entry 512 with fraction 0.
    const double fractionScale = 1.0 / static_cast<double>(uint32_t{1} << shift);
    const uint32_t fractionMask = (uint32_t{1} << shift) - 1;
    const double amplitude = v.amplitude * gain;
    const Complex* table = v.table.data();
    const double wr = v.rotation.real(), wi = v.rotation.imag();
    double cr = v.carrier.real(), ci = v.carrier.imag();
    uint32_t phase = v.phase;
    for (int i = 0; i < frames; ++i) {
        const uint32_t index = phase >> shift;
        const double fraction = static_cast<double>(phase & fractionMask) * fractionScale;
        const Complex a = table[index], b = table[index + 1];
        double er = a.real() + (b.real() - a.real()) * fraction;
        double ei = a.imag() + (b.imag() - a.imag()) * fraction;
        const double scale = v.keyer ? amplitude * v.keyer->next() : amplitude;
        er *= scale;
        ei *= scale;
        out[i] += Complex(cr * er - ci * ei, cr * ei + ci * er);
        // The new real part waits in nr because the imaginary part still needs the old one.
        const double nr = cr * wr - ci * wi;
        ci = cr * wi + ci * wr;
        cr = nr;
        phase += v.step;
    }
    v.phase = phase;
    const double norm = std::sqrt(cr * cr + ci * ci);
    v.carrier = Complex(cr / norm, ci / norm);
}

} // namespace kv::sim
