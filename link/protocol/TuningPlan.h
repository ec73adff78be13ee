#pragma once
// The receiver's tuning plan: the only frequencies its local oscillator (LO) is set to.
// The rest of the way to the wanted frequency is the receive chain's digital shift.

#include <cstdint>

namespace kv {

inline constexpr int kTuningPlanEntries = 9869;

// Strictly increasing multiples of 1000 Hz from 24000 Hz to 30000000 Hz, then the end
// mark 36000000 Hz. Generated (link/tools), committed as TuningPlanTable.cpp.
extern const int32_t tuningPlan[kTuningPlanEntries];

// Picks the LO frequency for the wanted centre `frequency` (Hz):
// - below 24000 Hz: the frequency itself, `correctedHz` untouched;
// - 24000 Hz, or 36000000 Hz and above: the frequency itself, without a search;
// - otherwise the plan entry nearest to it (`nearest`, ties to the higher entry) or the
//   highest entry at or below it, searched from `planCursor` (clamped to the table and
//   left on the entry found); the entry when it lies within 14999 Hz of the frequency,
//   else the frequency itself.
// `correctedHz` receives what the hardware really produces for the result, given the
// reference error `referenceTrimHz` (Hz at the 48 MHz reference; a value that is no
// number leaves the frequency uncorrected).
int32_t planTune(int32_t& planCursor, int32_t frequency, bool nearest, int32_t& correctedHz,
                 double referenceTrimHz);

} // namespace kv
