#include "dsp/receive/CaptureSpectrum.h"

#include "dsp/Fft.h"

namespace kv {

void CaptureSpectrum::transform(const int16_t* capture, const IqCorrection& correction) {
    correctCapture(capture, kBlockSize, correction, previousInput, bins);
    removeInputDc(bins, kBlockSize, dcI, dcQ);
    fftZeroPadded(kFftPower, bins);  // the upper half stands for zero padding, never read
}

} // namespace kv
