#pragma once
// The eleven tuning steps of the panel button and the "TS" menu, by index.

#include <cstdint>

namespace kv {

inline constexpr int kTuningStepCount = 11;
inline constexpr int32_t kTuningStepsHz[kTuningStepCount] = {
    10, 50, 100, 500, 1000, 3000, 5000, 9000, 10000, 100000, 1000000};

// Index of a step in Hz, or -1 for a step that is not in the table.
inline int tuningStepIndexOf(int32_t stepHz) {
    for (int i = 0; i < kTuningStepCount; ++i)
        if (kTuningStepsHz[i] == stepHz) return i;
    return -1;
}

} // namespace kv
