#pragma once
// The receiver's tuning and pass band as the receive chain sees them, and the three
// operations on them: the pass-band table, the design of the filter mask from it, and the
// per-buffer shift of the tuned frequency to bin 0 with the sideband and filter masks.
//
// Each thread has its own: the front panel's is the GUI thread's, where the tuning and the
// pass band change and the mask is designed (BuildPassbandTable, DesignFilterMask); the
// receive chain keeps its own copy of the tuning and the response, taken from the
// published receiver parameters, and the shift state of ShiftAndMask.

#include <cstdint>
#include <functional>

#include "dsp/BlockSize.h"
#include "dsp/ComplexD.h"

namespace kv {

struct ReceiveFilter {
    int32_t tunedHz = 0;        // the receive frequency, Hz
    int32_t centerHz = 0;       // the receive frequency at 0 Hz of the I/Q input, Hz
    double upperEdgeHz = 2700.0; // pass band, distance from the carrier, Hz
    double lowerEdgeHz = 300.0;
    double passMask[kFftSize] = {};         // 1.0 inside the pass band
    ComplexD filterResponse[kFftSize] = {}; // H, multiplied into every spectrum
    int32_t shiftCallCount = 0; // calls of ShiftAndMask
    int32_t binShift = 0;       // rotation in bins computed at the last even call
};

// Called with the designed filter so the panel can draw its envelope.
using EnvelopeHook = std::function<void(const ReceiveFilter&)>;

// passMask = 1.0 for the bins trunc(lowerEdgeHz 4096/fs) .. trunc(upperEdgeHz 4096/fs),
// inclusive, 0.0 elsewhere; bin indices are limited to the table.
void BuildPassbandTable(ReceiveFilter& filter, int sampleRate);

// Designs filterResponse from passMask: in FM, AM and AMs the lower edge is first set to
// 0. The mask is the spectrum of a 2049-tap Hann-windowed impulse response centred at
// tap 1024 (pass-band gain 2), so a 2048-sample block zero-padded to 4096 points is
// filtered by exact linear convolution. Then calls drawEnvelope, when given. Runs on the
// GUI thread when the pass band, the mode or the sample rate changes.
void DesignFilterMask(ReceiveFilter& filter, int mode, int sampleRate,
                      const EnvelopeHook& drawEnvelope = {});

// out = in rotated so that the tuned frequency lands on bin 0 (negated on odd calls when
// the shift is odd, which keeps the overlap-added blocks in phase), the unwanted sideband
// of `mode` cleared, times filterResponse. in and out: 4096 bins each, not overlapping.
void ShiftAndMask(ReceiveFilter& filter, int mode, int sampleRate, const ComplexD* in,
                  ComplexD* out);

} // namespace kv
