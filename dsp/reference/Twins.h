#pragma once
// The plain twins of the fast DSP kernels: each computes what its kernel computes, one
// value at a time, with the C library's functions, written to read like the algorithm
// (no vectors, no regrouped sums, no tables of our own). The tests, the benchmarks (each
// kernel's speed against its twin) and the differential fuzzer (fuzz/dsp_twins.cpp)
// hold the kernels to them. Never linked into the program.

#include <cstdint>
#include <vector>

#include "dsp/Biquad.h"
#include "dsp/BlockSize.h"
#include "dsp/ComplexD.h"
#include "dsp/receive/IqInputCorrection.h"

namespace kv::twin {

// X[k] = sum over n of x[n] e^(-j 2 pi k n / N) (forward), or 1/N sum of x[n]
// e^(+j 2 pi k n / N) (inverse), n = 4^power points, in place: the twin of fft().
void dft(int power, int inverse, ComplexD* data);

// The transform of n = 4^power real values: the twin of realFft() (all n bins).
void realDft(int power, const double* x, ComplexD* out);

// The inverse transform of `spectrum` (n = 4^power bins); its first half plus `tail`
// into y, its second half the new tail: the twin of inverseFftOverlapAdd().
void inverseDftOverlapAdd(int power, const ComplexD* spectrum, ComplexD* tail, ComplexD* y);

// x[n] -= d; d <- d (1 - k) + x[n] k over `count` values `stride` apart; returns d: the
// twin of removeRunningDcComplex() (stride 2 on each part) and removeRunningDcTwo().
double removeRunningDc(double* x, int count, int stride, double estimate, double k);

// kBlockSize values through f.process(), in place: the twin of filterBlocksInRuns().
void biquadBlock(Biquad& f, double* x);

// The 4096-bin spectrum of two consecutive blocks of kBlockSize values, each under
// 1 - cos(2 pi j / 2048) (the second one sample later), from the blocks themselves: the
// twin of spectrumOfTwoBlocks(), which takes their zero-padded transforms.
void spectrumOfTwoBlocks(const ComplexD* firstBlock, const ComplexD* secondBlock, ComplexD* out);

// The I/Q corrections of the input, one sample at a time, with the delayed value carried
// in `previous` as the kernels carry it: twins of correctCapture() and correctRecorded().
void correctCapture(const int16_t* frames, int count, const IqCorrection& c, double& previous,
                    ComplexD* iq);
void correctRecorded(const int16_t* frames, int count, const IqCorrection& c, double& previous,
                     ComplexD* iq);

// The largest magnitude (NaN passed over) and the energy of `count` values: the twin of
// measureSubBlock().
void peakAndEnergy(const double* x, int count, double& peak, double& energy);

// The output conversion: scaled by k, a NaN to 0, clipped to +-32767, truncated to
// 16 bits: the twin of toOutputFrames().
void toOutputFrames(double* L, double* R, double k, int16_t* frames);

// |y| per sample: the twin of the AM demodulator.
void envelope(const ComplexD* y, int count, double* out);

// The FM discriminator: 16384 Im(conj(y_n) y_(n-1)) / |y_n|^2 (0 for a zero sample), the
// sample before the block `previous`, and |y_n| into aux: the twin of the FM demodulator.
void discriminate(const ComplexD* y, int count, ComplexD previous, double* out, double* aux);

} // namespace kv::twin

namespace kv::twin {

// The noise reduction, written out bin by bin: its floor from the running minima, the
// group medians and the band's 10th percentile found by sorting, each bin's neighbours read
// where they are (wrapped), one buffer per call. The twin of kv::NoiseReduction::process()
// at share 1, from a fresh object.
class NoiseReduction {
public:
    explicit NoiseReduction(double strength);
    void process(ComplexD* spectrum, const ComplexD* mask, int sampleRate);

private:
    static constexpr int kBins = 4096, kSubWindows = 8, kGroup = 32, kRescanBuffers = 8;
    double floor_;
    int rate_ = 0;
    double smoothing_ = 0.0, priorWeight_ = 0.0;
    int subWindowLength_ = 1, subWindowCount_ = 0, ringIndex_ = 0, buffersToRescan_ = 0;
    std::vector<int> passBand_;
    std::vector<double> maskPower_, power_, smoothed_, currentMin_, ringFloor_, noise_, cleanPower_, gain_,
        widened_, applied_;
    std::vector<std::vector<double>> ring_;
    std::vector<bool> known_;
};

} // namespace kv::twin

namespace kv::twin {

// The two carrier loops as written, one sample after the other, with the C library's sin
// and cos on every sample: the twin of Demodulator's sync detector (UBs, LBs, AMs) and
// C-QUAM decoder. Their state is public, to be compared with the demodulator's.
struct CarrierLoops {
    double phase = 0.0, step = 0.0, g = 0.0, accumulator = 0.0, lastI = 0.0, lastQ = 0.0;
    double blockMax = 0.0;
    std::vector<double> control = std::vector<double>(kBlockSize);
    std::vector<ComplexD> points = std::vector<ComplexD>(kBlockSize);

    // kBlockSize samples each.
    void sync(const std::vector<ComplexD>& y, std::vector<double>& out);
    void cquam(const std::vector<ComplexD>& y, std::vector<double>& right, std::vector<double>& left);
};

} // namespace kv::twin

namespace kv::twin {

// The automatic image correction bin by bin: P, Q, E of each bin and its mirror, their
// sums over the window of +-32 bins (moved inside 0..2046 at the edges) one bin after the
// other, the smoothing S[n] = 0.3 S[n-1] + w[n], a = sqrt(1 - 4 S_P/S_E) and
// b = asin(-2 (S_Q/S_E) / a), the plain means of the 80 slots and the C library's sine
// and cosine. The same guards as the kernel: no signal nearby (S_E = 0) or a value that is
// no finite number counts as balanced (a = 1, b = 0); a radicand below 0 as 0, with b = 0.
// The twin of kv::ImageCorrection; its state is public, to be compared with the kernel's.
struct ImageCorrection {
    static constexpr int kBins = kFftSize / 2, kSlots = 80;
    std::vector<double> historyA = std::vector<double>(kSlots * kBins);  // [slot * kBins + bin]
    std::vector<double> historyB = std::vector<double>(kSlots * kBins);
    int slot = 0;
    std::vector<ComplexD> c1 = std::vector<ComplexD>(kBins), c2 = std::vector<ComplexD>(kBins);
    std::vector<double> sumP = std::vector<double>(kBins), sumQ = std::vector<double>(kBins),
                        sumE = std::vector<double>(kBins);  // the last update's smoothed sums

    // X: the 4096-bin transform of the zero-padded input block.
    void update(const ComplexD* X);
    void apply(ComplexD* X, int firstBin) const;
};

// C1 = ((1 + a cos b)/2, -(sin b)/2), C2 = ((1 - a cos b)/2, -(sin b)/2) from the means a, b
// of 80 slots of estimates laid out [slot * 2048 + bin].
void imageCoefficients(const double* historyA, const double* historyB, ComplexD* c1, ComplexD* c2);

} // namespace kv::twin
