/*
 * Decides where the oscillator and the centre of the received band go for a tuned frequency. Each
 * function takes a Tuning by value and returns the changed copy, so the caller's tuning stays as
 * it was until it stores the result. The plan cursor travels inside that copy from one planTune
 * call to the next.
 */
#include "receiver/TuneRule.h"

#include <algorithm>
#include <cstdlib>

#include "link/protocol/TuningPlan.h"

namespace kv {

// The 64-bit frequencies keep the sums from overflowing. USBrx at 48000 Hz with centre 6995000
// accepts 7000000 to 7014000.
bool insideBand(int64_t tuned, int64_t center, int inputMode, int32_t fs, int32_t span) {
    switch (inputMode) {
    case 0: return tuned >= center - span / 2 && tuned <= center + span / 2;
    case 1: return tuned >= center && tuned <= center + span;
    case 2: return std::llabs(tuned - fs / 4 - center) <= 7000;
    default: return false;
    }
}

Tuning applyTuneRule(Tuning t, int inputMode, int32_t fs, int32_t span, double trimHz) {
    const int32_t tuned = std::clamp(t.tunedHz, 0, kHighestTunedHz);
    int32_t center = t.centerHz;
    if (tuned < fs / 2) center = 0;

    switch (inputMode) {
    case 0:  // I/Q stereo: the band is centre +- span/2
        if (tuned < center - span / 2 || tuned > center + span / 2) {
            center = tuned;
            t.loHz = planTune(t.planCursor, tuned, true, center, trimHz);
        }
        break;
    case 1:  // real: the band is centre .. centre + span
        if (tuned < center || tuned > center + span) {
            center = tuned;
            t.loHz = planTune(t.planCursor, tuned, false, center, trimHz);
        }
        break;
    case 2:  // USBrx: the tuned frequency sits a quarter of the sample rate above the centre
        if (std::abs(tuned - fs / 4 - center) > 7000) center = tuned - fs / 4;
        // Repeated because the line above may have moved the centre: at 48000 Hz, 20000 is 8000
        // from the quarter-rate point and would give centre 8000.
        if (tuned < fs / 2) center = 0;
        t.loHz = planTune(t.planCursor, center, false, center, trimHz);
        break;
    default:
        break;
    }
    t.tunedHz = tuned;
    t.centerHz = center;
    return t;
}

Tuning centredOn(Tuning t, int32_t hz, int inputMode, int32_t span, double trimHz) {
    t.tunedHz = hz;
    int32_t center = 0;
    if (inputMode == 0) {
        center = hz;
        t.loHz = planTune(t.planCursor, center, true, center, trimHz);
    } else {
        center = hz - span / 2;
        t.loHz = planTune(t.planCursor, center, false, center, trimHz);
    }
    t.centerHz = center;
    return t;
}

Tuning reappliedTuning(Tuning t, int32_t tunedHz, int32_t centerHz, int inputMode, int32_t fs,
                       int32_t span, double trimHz) {
    t.tunedHz = tunedHz;
    t.centerHz = centerHz;
    t = applyTuneRule(t, inputMode, fs, span, trimHz);
    int32_t center = t.centerHz;
    // The rule leaves loHz alone when the saved pair is already inside the band, so without this
    // call the previous tuning's oscillator would remain.
    t.loHz = planTune(t.planCursor, center, true, center, trimHz);
    t.centerHz = center;
    return t;
}

} // namespace kv
