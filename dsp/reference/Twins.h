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
