#include "dsp/reference/Differential.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "dsp/Biquad.h"
#include "dsp/DcRemoval.h"
#include "dsp/Demodulator.h"
#include "dsp/Fft.h"
#include "dsp/GainControl.h"
#include "dsp/ImageCorrection.h"
#include "dsp/Modes.h"
#include "dsp/NoiseReduction.h"
#include "dsp/OutputConversion.h"
#include "dsp/PairSpectrum.h"
#include "dsp/receive/IqInputCorrection.h"
#include "dsp/reference/Twins.h"

namespace kv::twin {
namespace {

double magnitude(const ComplexD& z) { return std::hypot(z.re, z.im); }

double sumOfMagnitudes(const ComplexD* x, int n) {
    double s = 0.0;
    for (int i = 0; i < n; ++i) s += magnitude(x[i]);
    return s;
}

// The largest |a - b| over n values, divided by scale (0 when both are 0). A value that is
// not a number on one side only is an infinite difference.
double difference(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b) ? 0.0 : HUGE_VAL;
    return a == b ? 0.0 : std::abs(a - b);
}

double worst(const ComplexD* a, const ComplexD* b, int n, double scale) {
    double w = 0.0;
    for (int i = 0; i < n; ++i) w = std::max({w, difference(a[i].re, b[i].re), difference(a[i].im, b[i].im)});
    return w == 0.0 ? 0.0 : w / scale;
}

double worst(const double* a, const double* b, int n, double scale) {
    double w = 0.0;
    for (int i = 0; i < n; ++i) w = std::max(w, difference(a[i], b[i]));
    return w == 0.0 ? 0.0 : w / scale;
}

// A scale that is never zero, so that an all-zero input asks for exact zeros.
double scaleOf(double s) { return std::max(s, 1e-300); }

void transforms(const Inputs& in, std::vector<Finding>& out) {
    const int power = std::clamp(in.power, 2, 6), n = 1 << (2 * power);
    const double scale = scaleOf(sumOfMagnitudes(in.block, n));
    constexpr double kTolerance = 1e-12;  // of the sum of the magnitudes
    std::vector<ComplexD> fast(in.block, in.block + n), plain(fast);
    for (int inverse : {0, 1}) {
        std::copy(in.block, in.block + n, fast.begin());
        std::copy(in.block, in.block + n, plain.begin());
        fft(power, inverse, fast.data());
        dft(power, inverse, plain.data());
        out.push_back({inverse ? "inverse fft" : "fft", worst(fast.data(), plain.data(), n, inverse ? scale / n : scale),
                       kTolerance});
    }
    // Zero padded: the upper half is not read, so garbage there must not matter.
    std::copy(in.block, in.block + n, fast.begin());
    std::copy(in.block, in.block + n / 2, plain.begin());
    std::fill(plain.begin() + n / 2, plain.end(), ComplexD{0.0, 0.0});
    fftZeroPadded(power, fast.data());
    dft(power, 0, plain.data());
    out.push_back({"zero-padded fft", worst(fast.data(), plain.data(), n, scaleOf(sumOfMagnitudes(in.block, n / 2))),
                   kTolerance});

    std::vector<double> real(n);
    for (int i = 0; i < n; ++i) real[i] = in.block[i].re;
    realFft(power, real.data(), fast.data());
    realDft(power, real.data(), plain.data());
    double realScale = 0.0;
    for (double v : real) realScale += std::abs(v);
    out.push_back({"real fft", worst(fast.data(), plain.data(), n, scaleOf(realScale)), kTolerance});

    std::vector<ComplexD> tailFast(n / 2), tailPlain(n / 2), yFast(n / 2), yPlain(n / 2);
    double tailPeak = 0.0;
    for (int i = 0; i < n / 2; ++i) {
        tailFast[i] = tailPlain[i] = in.block[n - 1 - i];
        tailPeak = std::max(tailPeak, magnitude(tailPlain[i]));
    }
    inverseFftOverlapAdd(power, in.block, tailFast.data(), yFast.data());
    inverseDftOverlapAdd(power, in.block, tailPlain.data(), yPlain.data());
    const double base = scaleOf(scale / n + tailPeak);  // no value can exceed it
    out.push_back({"inverse overlap-add",
                   std::max(worst(yFast.data(), yPlain.data(), n / 2, base),
                            worst(tailFast.data(), tailPlain.data(), n / 2, base)),
                   kTolerance});
}

void pairSpectrum(const Inputs& in, std::vector<Finding>& out) {
    std::vector<ComplexD> first(kFftSize), second(kFftSize), fast(kFftSize), plain(kFftSize);
    std::copy(in.block, in.block + kBlockSize, first.begin());
    std::copy(in.block + kBlockSize, in.block + kFftSize, second.begin());
    twin::spectrumOfTwoBlocks(in.block, in.block + kBlockSize, plain.data());
    fftZeroPadded(kFftPower, first.data());
    fftZeroPadded(kFftPower, second.data());
    kv::spectrumOfTwoBlocks(first.data(), second.data(), fast.data());
    out.push_back({"spectrum of two blocks", worst(fast.data(), plain.data(), kFftSize, scaleOf(2.0 * sumOfMagnitudes(in.block, kFftSize))),
                   1e-12});
}

void recursions(const Inputs& in, std::vector<Finding>& out) {
    const double k = std::clamp(in.dcWeight, 1e-6, 1.0);
    double largest = 0.0;
    for (const ComplexD& z : in.block) largest = std::max({largest, std::abs(z.re), std::abs(z.im)});
    const double scale = scaleOf(largest);
    constexpr double kTolerance = 1e-11;  // of the largest input

    // The input DC removal (k = 1/60) as the chain calls it, then the complex and the
    // two-block forms with the input's own k.
    std::vector<ComplexD> fast(in.block, in.block + kBlockSize), plain(fast);
    double dRe = in.block[kFftSize - 1].re, dIm = in.block[kFftSize - 1].im;
    double pRe = twin::removeRunningDc(&plain[0].re, kBlockSize, 2, dRe, 1.0 / 60.0);
    double pIm = twin::removeRunningDc(&plain[0].im, kBlockSize, 2, dIm, 1.0 / 60.0);
    removeInputDc(fast.data(), kBlockSize, dRe, dIm);
    out.push_back({"input DC removal",
                   std::max({worst(fast.data(), plain.data(), kBlockSize, scale), std::abs(dRe - pRe) / scale,
                             std::abs(dIm - pIm) / scale}),
                   kTolerance});

    std::copy(in.block, in.block + kBlockSize, fast.begin());
    std::copy(in.block, in.block + kBlockSize, plain.begin());
    dRe = in.block[kFftSize - 1].re, dIm = in.block[kFftSize - 1].im;
    pRe = twin::removeRunningDc(&plain[0].re, kBlockSize - 3, 2, dRe, k);  // a block that ends inside a run
    pIm = twin::removeRunningDc(&plain[0].im, kBlockSize - 3, 2, dIm, k);
    removeRunningDcComplex(fast.data(), kBlockSize - 3, dRe, dIm, k);
    out.push_back({"complex DC removal",
                   std::max({worst(fast.data(), plain.data(), kBlockSize, scale), std::abs(dRe - pRe) / scale,
                             std::abs(dIm - pIm) / scale}),
                   kTolerance});

    std::vector<double> x(kBlockSize), y(kBlockSize);
    for (int i = 0; i < kBlockSize; ++i) {
        x[i] = in.block[i].re;
        y[i] = in.block[kBlockSize + i].im;
    }
    for (const double weight : {1.0 / 50.0, k}) {  // the output DC removal as the chain calls it, then k
        std::vector<double> fx(x), fy(y), px(x), py(y);
        double dx = in.block[1].im, dy = in.block[2].re;
        const double ex = twin::removeRunningDc(px.data(), kBlockSize, 1, dx, weight);
        const double ey = twin::removeRunningDc(py.data(), kBlockSize, 1, dy, weight);
        if (weight == 1.0 / 50.0)
            removeOutputDc(fx.data(), fy.data(), dx, dy);
        else
            removeRunningDcTwo(fx.data(), fy.data(), kBlockSize, dx, dy, weight);
        out.push_back({weight == 1.0 / 50.0 ? "output DC removal" : "two-block DC removal",
                       std::max({worst(fx.data(), px.data(), kBlockSize, scale),
                                 worst(fy.data(), py.data(), kBlockSize, scale), std::abs(dx - ex) / scale,
                                 std::abs(dy - ey) / scale}),
                       kTolerance});
    }

    std::vector<double> px(kBlockSize), py(kBlockSize);
    for (int i = 0; i < kBlockSize; ++i) {
        x[i] = px[i] = in.block[i].im;
        y[i] = py[i] = in.block[kBlockSize + i].re;
    }
    Biquad f1 = kCquamHighPass, f2 = kCquamHighPass, p1 = kCquamHighPass, p2 = kCquamHighPass;
    f1.w1 = p1.w1 = in.block[3].re;  // a state from before the block
    f2.w2 = p2.w2 = in.block[4].im;
    filterBlocksInRuns(f1, x.data(), f2, y.data());
    biquadBlock(p1, px.data());
    biquadBlock(p2, py.data());
    // The section's gain to its state w is about 390 at DC, and the output is a small
    // difference of such states: the rounding scales with w, up to some 4e-11 of the input.
    out.push_back({"biquad runs",
                   std::max({worst(x.data(), px.data(), kBlockSize, scale), worst(y.data(), py.data(), kBlockSize, scale),
                             std::abs(f1.w1 - p1.w1) / scale, std::abs(f2.w2 - p2.w2) / scale}),
                   1e-10});
}

void conversions(const Inputs& in, std::vector<Finding>& out) {
    const IqCorrection c{std::clamp(in.delay, -1, 1), in.iqGain, in.iqPhaseDeg};
    std::vector<ComplexD> fast(kBlockSize), plain(kBlockSize);
    double previousFast = in.frames[7], previousPlain = in.frames[7];
    kv::correctCapture(in.frames, kBlockSize, c, previousFast, fast.data());
    twin::correctCapture(in.frames, kBlockSize, c, previousPlain, plain.data());
    const double phi = c.phaseDeg * kPhaseUnitRad;
    const double reach = 32768.0 * (std::abs(c.gain) * (1.0 + std::abs(std::tan(phi))) + 1.0 / std::abs(std::cos(phi)));
    out.push_back({"capture correction",
                   std::max(worst(fast.data(), plain.data(), kBlockSize, scaleOf(reach)),
                            std::abs(previousFast - previousPlain) / 32768.0),
                   1e-15 * 8});
    previousFast = previousPlain = in.frames[9];
    kv::correctRecorded(in.frames, kBlockSize, c, previousFast, fast.data());
    twin::correctRecorded(in.frames, kBlockSize, c, previousPlain, plain.data());
    out.push_back({"recorded-file correction", worst(fast.data(), plain.data(), kBlockSize, 32768.0), 0.0});

    // Gain control: the sub-block measures over the first 512 values of each part.
    std::vector<double> x(kBlockSize);
    for (int i = 0; i < kBlockSize; ++i) x[i] = in.block[i].re;
    double peakError = 0.0;
    for (int at = 0; at < kBlockSize; at += 512) {
        double fastPeak, fastEnergy, plainPeak, plainEnergy;
        measureSubBlock(x.data() + at, fastPeak, fastEnergy);
        peakAndEnergy(x.data() + at, 512, plainPeak, plainEnergy);
        peakError = std::max({peakError, fastPeak == plainPeak ? 0.0 : 1.0,
                              std::abs(fastEnergy - plainEnergy) / scaleOf(plainEnergy)});
    }
    out.push_back({"sub-block peak and energy", peakError, 1e-13});

    std::vector<double> L(kOutputBlock), R(kOutputBlock), pL(kOutputBlock), pR(kOutputBlock);
    for (int i = 0; i < kOutputBlock; ++i) {
        L[i] = pL[i] = in.block[i].re;
        R[i] = pR[i] = in.block[i].im;
    }
    std::vector<int16_t> fastFrames(2 * kOutputBlock), plainFrames(2 * kOutputBlock);
    kv::toOutputFrames(L.data(), R.data(), in.outputScale, fastFrames.data());
    twin::toOutputFrames(pL.data(), pR.data(), in.outputScale, plainFrames.data());
    out.push_back({"output conversion",
                   fastFrames == plainFrames ? std::max(worst(L.data(), pL.data(), kOutputBlock, 32767.0),
                                                        worst(R.data(), pR.data(), kOutputBlock, 32767.0))
                                             : 1.0,
                   0.0});

    Demodulator d;
    d.reset();
    std::vector<double> am(kBlockSize), aux(kBlockSize), plainAm(kBlockSize);
    d.Demodulate(kModeAm, in.block, am.data(), aux.data());
    envelope(in.block, kBlockSize, plainAm.data());
    double amError = 0.0;
    for (int i = 0; i < kBlockSize; ++i)
        // Below 1.5e-154 the square of a part is subnormal or zero, and the root of the sum
        // may be off by up to 2.2e-162 (the root of the smallest subnormal): below 1e-146
        // the difference counts against 1e-146, which allows 4e-162.
        if (am[i] != plainAm[i]) amError = std::max(amError, std::abs(am[i] - plainAm[i]) / std::max(plainAm[i], 1e-146));
    out.push_back({"AM envelope", amError, 4e-16});

    // FM: the output against 16384 |y_(n-1)| / |y_n|, the largest it can be (the step's sine
    // is what rounding moves), where |y_n|^2 is a normal number (below, the quotient keeps
    // no precision to compare); the magnitudes as the AM envelope.
    Demodulator fm;
    fm.reset();
    fm.prevRe = in.block[kFftSize - 1].re;
    fm.prevIm = in.block[kFftSize - 1].im;
    std::vector<double> plainFm(kBlockSize), plainAux(kBlockSize);
    fm.Demodulate(kModeFm, in.block, am.data(), aux.data());
    discriminate(in.block, kBlockSize, in.block[kFftSize - 1], plainFm.data(), plainAux.data());
    double fmError = 0.0, magnitudeError = 0.0;
    for (int i = 0; i < kBlockSize; ++i) {
        const ComplexD before = i > 0 ? in.block[i - 1] : in.block[kFftSize - 1];
        const double m = magnitude(in.block[i]);
        if (m >= 1e-146 && am[i] != plainFm[i])
            fmError = std::max(fmError, std::abs(am[i] - plainFm[i]) / (16384.0 * magnitude(before) / m));
        if (aux[i] != plainAux[i])
            magnitudeError = std::max(magnitudeError, std::abs(aux[i] - plainAux[i]) / std::max(plainAux[i], 1e-146));
    }
    out.push_back({"FM magnitude", magnitudeError, 4e-16});
    out.push_back({"FM discriminator", fmError, 1e-15});
}

// Twelve buffers through the noise reduction (a rescan of the pass band and a sub-window
// end among them), each the block moved round by a few bins under a pass band with slopes.
void noiseReduction(const Inputs& in, std::vector<Finding>& out) {
    std::vector<ComplexD> mask(kFftSize, ComplexD{0.0, 0.0}), fast(kFftSize), plain(kFftSize);
    for (int k = 0; k < kFftSize; ++k) {
        const double edge = std::min(k - 40, 700 - k);  // bins inside the band's flat part
        const double h = edge >= 0 ? 1.0 : edge > -40 ? std::pow(10.0, edge / 10.0) : 0.0;
        mask[k] = {h, 0.1 * h};
    }
    kv::NoiseReduction fastReduction;
    fastReduction.setStrength(in.noiseReductionStrength);
    twin::NoiseReduction plainReduction(in.noiseReductionStrength);
    double worstSoFar = 0.0;
    for (int buffer = 0; buffer < 12; ++buffer) {
        double largest = 0.0;
        for (int k = 0; k < kFftSize; ++k) {
            const ComplexD x = in.block[(k + 37 * buffer) % kFftSize], h = mask[k];
            fast[k] = plain[k] = {x.re * h.re - x.im * h.im, x.re * h.im + x.im * h.re};
            largest = std::max(largest, magnitude(fast[k]));
        }
        fastReduction.process(fast.data(), mask.data(), 48000);
        plainReduction.process(plain.data(), mask.data(), 48000);
        worstSoFar = std::max(worstSoFar, worst(fast.data(), plain.data(), kFftSize, scaleOf(largest)));
    }
    out.push_back({"noise reduction", worstSoFar, 1e-12});
}


// Two updates of the image correction (the transforms of the block's two halves), each
// followed by the correction of a spectrum with both first bins the chain uses.
// The estimates are compared as a^2 = 1 - 4 S_P/S_E and a sin b = -2 S_Q/S_E: the ratios
// they are made of, which rounding moves by a few ulp of 1 + a^2 (|P| and |Q| are at most
// (1 + a^2) E / 4 summed over the window), where a and b themselves may not be defined to
// any precision (b where a is near 0). Below S_E = 1e-294 the products round at the
// subnormal step, 2^-1074, not relative to their size: there it counts against 1e-306/S_E.
// The coefficients come from the kernel's histories (the twin's means of them and its sine
// and cosine), relative to 1 + |a| of the mean; the correction relative to the sizes of
// the products it adds.
void imageCorrection(const Inputs& in, std::vector<Finding>& out) {
    auto fast = std::make_unique<kv::ImageCorrection>();
    auto plain = std::make_unique<twin::ImageCorrection>();
    std::vector<ComplexD> x(kFftSize), fastX(kFftSize), plainX(kFftSize);
    double estimateError = 0.0, coefficientError = 0.0, correctionError = 0.0;
    for (int half = 0; half < 2; ++half) {
        std::copy(in.block + half * kBlockSize, in.block + (half + 1) * kBlockSize, x.begin());
        fftZeroPadded(kFftPower, x.data());
        fast->UpdateImageCorrection(x.data());
        plain->update(x.data());
        constexpr int kBins = twin::ImageCorrection::kBins;
        for (int n = 0; n < kBins; ++n) {
            const double af = fast->historyA[fast->slot][n], bf = fast->historyB[fast->slot][n];
            const double ap = plain->historyA[plain->slot * kBins + n], bp = plain->historyB[plain->slot * kBins + n];
            const double scale = 1.0 + ap * ap + 1e-306 / plain->sumE[n];
            estimateError = std::max({estimateError, difference(af * af, ap * ap) / scale,
                                      difference(af * std::sin(bf), ap * std::sin(bp)) / scale});
        }
        std::vector<ComplexD> c1(kBins), c2(kBins);
        imageCoefficients(&fast->historyA[0][0], &fast->historyB[0][0], c1.data(), c2.data());
        for (int n = 0; n < kBins; ++n) {
            const double scale = 1.0 + std::abs(c1[n].re - c2[n].re);  // 1 + |mean a cos b|
            coefficientError = std::max({coefficientError, difference(fast->c1[n].re, c1[n].re) / scale,
                                         difference(fast->c1[n].im, c1[n].im) / scale,
                                         difference(fast->c2[n].re, c2[n].re) / scale,
                                         difference(fast->c2[n].im, c2[n].im) / scale});
        }
        std::copy(fast->c1, fast->c1 + kBins, plain->c1.begin());
        std::copy(fast->c2, fast->c2 + kBins, plain->c2.begin());
        for (const int firstBin : {1, 2}) {
            std::copy(x.begin(), x.end(), fastX.begin());
            std::copy(x.begin(), x.end(), plainX.begin());
            fast->ApplyImageCorrection(fastX.data(), firstBin);
            plain->apply(plainX.data(), firstBin);
            for (int n = 0; n < kBins; ++n) {
                const int m = (kFftSize - n) % kFftSize;
                const double scale = scaleOf((magnitude(fast->c1[n]) + magnitude(fast->c2[n])) *
                                             (magnitude(x[n]) + magnitude(x[m])));
                correctionError = std::max({correctionError, worst(&fastX[n], &plainX[n], 1, scale),
                                            worst(&fastX[m], &plainX[m], 1, scale)});
            }
            correctionError = std::max(correctionError, worst(&fastX[kBins], &plainX[kBins], 1,  // left alone
                                                              scaleOf(magnitude(x[kBins]))));
        }
    }
    out.push_back({"image correction estimates", estimateError, 1e-12});
    out.push_back({"image correction coefficients", coefficientError, 1e-14});
    out.push_back({"image correction", correctionError, 1e-15});
}

} // namespace

std::vector<Finding> compareKernels(const Inputs& in) {
    std::vector<Finding> out;
    transforms(in, out);
    if (in.power >= 6) pairSpectrum(in, out);  // 4096 points only
    recursions(in, out);
    conversions(in, out);
    noiseReduction(in, out);
    imageCorrection(in, out);
    return out;
}

} // namespace kv::twin
