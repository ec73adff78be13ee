#pragma once
// What goes with a demodulation mode when it is chosen: the filter box's bandwidth (the
// pass band's own default is the receive filter's, dsp/ReceiveFilter.h defaultPassband),
// and which modes pass the band from the carrier up.

#include <cstdint>

#include "dsp/Modes.h"

namespace kv {

// The bandwidth of the filter box chosen with a mode, Hz.
constexpr int32_t modeBandwidthHz(int mode) {
    switch (mode) {
    case kModeFm: return 12000;
    case kModeUsb:
    case kModeLsb: return 3000;
    case kModeCw: return 2000;
    case kModeDrm: return 24000;
    default: return 8000;  // AM, C-QAM, UBs, LBs, AMs
    }
}

// FM, AM and AMs demodulate the band from the carrier up: their lower edge is 0.
constexpr bool passesFromCarrier(int mode) {
    return mode == kModeFm || mode == kModeAm || mode == kModeAmSync;
}

// Modes whose pass band, given as one width, covers both sidebands of the carrier.
constexpr bool coversBothSidebands(int mode) { return passesFromCarrier(mode) || mode == kModeCquam; }

} // namespace kv
