#pragma once
// The part of a captured buffer's processing that depends only on the capture and on its
// fixed I/Q correction, which every receiver of one capture shares: the 2048 frames
// corrected into I/Q, the input DC removed, and the forward transform of the block
// zero-padded to 4096 points. Receivers on one capture (the web listeners) make it once
// per buffer and each continue from the spectrum (ReceiveChain::ProcessSpectrum), which
// gives the same output as the chain's own ProcessBuffer on the capture with the test
// signals, the file player, the overload protection and the noise blanker off (the last
// two change the block before its transform and are the receiver's own settings).

#include <cstdint>

#include "dsp/BlockSize.h"
#include "dsp/ComplexD.h"
#include "dsp/receive/IqInputCorrection.h"

namespace kv {

struct CaptureSpectrum {
    double previousInput = 0.0;   // the one-sample I/Q delay's stored value
    double dcI = 0.0, dcQ = 0.0;  // input DC estimates
    ComplexD bins[kFftSize] = {}; // the last buffer's transform

    // `capture`: 2048 interleaved stereo frames (L = I, R = Q).
    void transform(const int16_t* capture, const IqCorrection& correction);
};

} // namespace kv
