#include "dsp/reference/Twins.h"

#include <algorithm>
#include <cmath>
#include <complex>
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

void inverseDftOverlapAdd(int power, const ComplexD* spectrum, ComplexD* tail, ComplexD* y) {
    const int n = 1 << (2 * power), half = n / 2;
    const std::vector<Complex> x = transform(toComplex(spectrum, n), 1.0);
    for (int i = 0; i < half; ++i) {
        y[i] = {x[i].real() / n + tail[i].re, x[i].imag() / n + tail[i].im};
        tail[i] = {x[half + i].real() / n, x[half + i].imag() / n};
    }
}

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
        v = std::isnan(k * v) ? 0.0 : std::clamp(k * v, -32767.0, 32767.0);
        return static_cast<int16_t>(std::trunc(v));
    };
    for (int n = 0; n < kOutputBlock; ++n) {
        frames[2 * n] = convert(L[n]);
        frames[2 * n + 1] = convert(R[n]);
    }
}

void envelope(const ComplexD* y, int count, double* out) {
    for (int n = 0; n < count; ++n) out[n] = std::hypot(y[n].re, y[n].im);
}

} // namespace kv::twin
