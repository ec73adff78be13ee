/*
 * Compares two parameter records by value with no side effects, so padding bytes between fields
 * cannot make equal settings look different.
 */
#include "dsp/receive/ReceiverParams.h"

#include <algorithm>

namespace kv {

// Floating-point fields follow ==: 0.0 equals -0.0, and a NaN makes a record differ even from
// itself.
bool sameParams(const ReceiverParams& a, const ReceiverParams& b) {
    // The && chain stops at the first difference, so the long filter response is scanned only when
    // the scalars before it match.
    return a.mode == b.mode && a.sampleRate == b.sampleRate && a.inputMode == b.inputMode &&
           a.tunedHz == b.tunedHz && a.centerHz == b.centerHz && a.upperEdgeHz == b.upperEdgeHz &&
           a.lowerEdgeHz == b.lowerEdgeHz && a.bandwidthHz == b.bandwidthHz &&
           a.agcMode == b.agcMode && a.noiseBlanker == b.noiseBlanker &&
           a.autoIqBalance == b.autoIqBalance && a.iqSampleDelay == b.iqSampleDelay &&
           a.iqGain == b.iqGain && a.iqPhaseDeg == b.iqPhaseDeg && a.txMute == b.txMute &&
           a.auxIqXY == b.auxIqXY && a.auxIqTime == b.auxIqTime &&
           a.outputLevel == b.outputLevel && a.levelOffsetDb == b.levelOffsetDb &&
           std::equal(a.filterResponse, a.filterResponse + kFftSize, b.filterResponse,
                      [](const ComplexD& x, const ComplexD& y) { return x.re == y.re && x.im == y.im; });
}

} // namespace kv
