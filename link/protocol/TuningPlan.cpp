#include "link/protocol/TuningPlan.h"


#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace kv {

namespace {

constexpr int32_t kPlanLowHz = 24000;
constexpr int32_t kPlanEndHz = 36000000;
constexpr int32_t kWindowHz = 14999;
constexpr int kLast = kTuningPlanEntries - 1;

// k x f truncated toward zero, kept inside the int32 range; without a usable correction
// (a trimmer that is no number) the frequency itself.
int32_t corrected(double k, int32_t f) {
    if (!std::isfinite(k)) return f;
    const double v = std::trunc(k * f);
    return static_cast<int32_t>(std::clamp(v, -2147483648.0, 2147483647.0));
}

int64_t distance(int32_t a, int32_t b) { return std::llabs(int64_t(a) - int64_t(b)); }

} // namespace

int32_t planTune(int32_t& planCursor, int32_t frequency, bool nearest, int32_t& correctedHz,
                 double referenceTrimHz) {
    // The LO comes from a 48 MHz reference that is off by referenceTrimHz.
    const double k = (referenceTrimHz * 0.001 + 48000.0) / 48000.0;
    planCursor = std::clamp(planCursor, 0, kLast);

    if (frequency < kPlanLowHz) return frequency;
    if (frequency == kPlanLowHz || frequency >= kPlanEndHz) {
        correctedHz = corrected(k, frequency);
        return frequency;
    }

    // From here tuningPlan[0] < frequency < tuningPlan[kLast], so both walks stop inside
    // the table. Land on the highest entry at or below the frequency.
    int i = planCursor;
    if (tuningPlan[i] > frequency) {
        while (tuningPlan[i] > frequency) --i;
    } else {
        while (tuningPlan[i] <= frequency) ++i;
        --i;
    }

    if (nearest) {
        ++i;  // first entry above the frequency
        for (int step = 0; step < 2 && i > 0; ++step) {
            if (distance(tuningPlan[i - 1], frequency) < distance(tuningPlan[i], frequency)) --i;
        }
        for (int step = 0; step < 2 && i < kLast; ++step) {
            if (distance(tuningPlan[i + 1], frequency) < distance(tuningPlan[i], frequency)) ++i;
        }
    }
    planCursor = i;

    if (distance(frequency, tuningPlan[i]) <= kWindowHz) {
        correctedHz = corrected(k, tuningPlan[i]);
        return tuningPlan[i];
    }
    correctedHz = corrected(k, frequency);
    return frequency;
}

} // namespace kv
