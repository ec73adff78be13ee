#include "dsp/OutputConversion.h"

#include "dsp/Modes.h"
#include "dsp/simd/Dispatch.h"

namespace kv {

double outputGain(int mode, int32_t outputLevel, double volume) {
    if (mode == kModeDrm) return 1.0;
    switch (outputLevel) {
    case 1: return volume * 4.0;
    case 2: return volume * 16.0;
    default: return 1.0;
    }
}

// Branch-free (the limits as selects, the truncation as the conversion itself), so the
// loop runs on whole vectors.
KV_ALWAYS_INLINE void toOutputFramesOn(double* L, double* R, double k, int16_t* frames) {
    for (int n = 0; n < kOutputBlock; ++n) {
        const double l = k * L[n], r = k * R[n];
        L[n] = l != l ? 0.0 : (l < -32767.0 ? -32767.0 : (l > 32767.0 ? 32767.0 : l));
        R[n] = r != r ? 0.0 : (r < -32767.0 ? -32767.0 : (r > 32767.0 ? 32767.0 : r));
        frames[2 * n] = static_cast<int16_t>(static_cast<int>(L[n]));
        frames[2 * n + 1] = static_cast<int16_t>(static_cast<int>(R[n]));
    }
}

void toOutputFrames(double* L, double* R, double k, int16_t* frames) {
    KV_DSP_RUN(toOutputFramesOn(L, R, k, frames));
}

} // namespace kv
