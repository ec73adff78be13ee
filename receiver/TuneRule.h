#pragma once
// The receiver's tuning rule, shared by the front panel and the receiver object: the tuned
// frequency limited to what the receiver covers, the band recentred when the tuned
// frequency leaves it (each input mode has its own band), and the local oscillator taken
// from the tuning plan.

#include <cstdint>

namespace kv {

// The highest frequency the receiver tunes, Hz (the lowest is 0).
inline constexpr int32_t kHighestTunedHz = 30000000;

// Where the receiver is tuned: the listening frequency, the frequency at 0 Hz of the I/Q
// input (the oscillator as the hardware really produces it, or 0 below half the sample
// rate), the oscillator frequency sent to the receiver, and the plan's search cursor.
struct Tuning {
    int32_t tunedHz = 0;
    int32_t centerHz = 0;
    int32_t loHz = 0;
    int32_t planCursor = 0;
};

// Width of the received band the panadapter shows, Hz: the whole sample rate for I/Q
// stereo input, half of it for the real and USBrx inputs.
constexpr int32_t receivedSpanHz(int inputMode, int32_t sampleRate) {
    return inputMode == 0 ? sampleRate : sampleRate / 2;
}

// Whether `tunedHz` lies in the band received at `centerHz`, by the input mode's band:
// I/Q stereo centre +- span/2, real centre .. centre + span, USBrx a quarter of the sample
// rate above the centre, +- 7 kHz.
bool insideBand(int64_t tunedHz, int64_t centerHz, int inputMode, int32_t sampleRate, int32_t spanHz);

// The centre frequency asked of the tuning plan for a frequency typed on the keypad or
// sent by the remote control: 1 kHz above a quarter of the sample rate below it, so that
// the tuned frequency lies in the upper half of the received band.
constexpr int32_t requestedCenterHz(int32_t tunedHz, int32_t sampleRate) {
    return tunedHz + 1000 - sampleRate / 4;
}

// The tuned frequency moved to the nearest multiple of `stepHz` (exactly half a step
// rounds down): the panel's "R". A step of 0 or less keeps it.
constexpr int32_t roundedToStep(int32_t tunedHz, int32_t stepHz) {
    if (stepHz <= 0) return tunedHz;
    const int32_t rest = tunedHz % stepHz;
    return static_cast<int32_t>(int64_t{tunedHz} - rest + (2 * int64_t{rest} > stepHz ? stepHz : 0));
}

// The tuning rule. tunedHz is limited to 0 .. kHighestTunedHz; below half the sample rate
// the centre is 0. Then by input mode:
// - 0 I/Q stereo, band centre +- span/2: leaving it recentres on the tuned frequency
//   (nearest plan entry);
// - 1 real, band centre .. centre + span: leaving it puts the centre at the tuned
//   frequency (plan entry at or below);
// - 2 USBrx: the tuned frequency sits a quarter of the sample rate above the centre; more
//   than 7 kHz away recentres, and the plan is asked every time.
// An input mode outside 0..2 keeps the centre. The oscillator changes only when the plan
// was asked.
Tuning applyTuneRule(Tuning t, int inputMode, int32_t sampleRate, int32_t spanHz,
                     double referenceTrimHz);

// Tuned to `hz` and moved so that it lies in the middle of the band (a right click on the
// panadapter): I/Q stereo centres on it (nearest plan entry), the others put it half a
// span above the centre (plan entry at or below). The tuning rule runs after it.
Tuning centredOn(Tuning t, int32_t hz, int inputMode, int32_t spanHz, double referenceTrimHz);

// A saved tuning put back (settings load, memory recall, the keypad): the tuning rule on
// the saved tuned and centre frequencies, then the oscillator for the centre from the
// plan's nearest entry and the centre corrected for the reference.
Tuning reappliedTuning(Tuning t, int32_t tunedHz, int32_t centerHz, int inputMode,
                       int32_t sampleRate, int32_t spanHz, double referenceTrimHz);

} // namespace kv
