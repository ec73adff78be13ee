#include "dialogs/FrequencyTuning.h"

#include "dialogs/controls.h"
#include "panel/FrontPanel.h"

#include <cmath>

namespace kv {

namespace {

// Far beyond any receiver, and small enough that the centre arithmetic stays inside
// 32 bits.
constexpr double kLargestEntryHz = 2.0e9;

} // namespace

std::optional<int32_t> tunedHzFromKilohertz(std::string_view text) {
    std::optional<float> kHz = scanFloat(text);
    if (!kHz) return std::nullopt;
    // The product is formed in single precision, as the value was read.
    double hz = static_cast<double>(*kHz * 1000.0f) + 0.0005;
    if (!std::isfinite(hz) || std::fabs(hz) > kLargestEntryHz) return std::nullopt;
    return static_cast<int32_t>(hz);
}

bool tuneTo(FrontPanel& panel, std::string_view text) {
    std::optional<int32_t> tunedHz = tunedHzFromKilohertz(text);
    if (!tunedHz) return false;
    tuneToHz(panel, *tunedHz);
    return true;
}

void tuneToHz(FrontPanel& panel, int32_t tunedHz) {
    panel.receiver.setFrequency(tunedHz);
    panel.applySavedTuning();
}

} // namespace kv
