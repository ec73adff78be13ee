#pragma once
// Everything about the receiver that a user changes, as plain values. The receiver object
// (receiver/Receiver.h) holds one and keeps it within its rules; the defaults are those
// of a first start.

#include <cstdint>

#include "dsp/Modes.h"
#include "receiver/TuneRule.h"

namespace kv {

struct ReceiverState {
    int32_t sampleRate = 48000;     // Hz
    int32_t inputMode = 1;          // 0 I/Q stereo, 1 real, 2 USBrx
    Tuning tuning{7000000, 6995000, 0, 0};
    int32_t mode = kModeUsb;        // dsp/Modes.h
    double upperEdgeHz = 2700.0;    // pass band, distance from the carrier
    double lowerEdgeHz = 300.0;
    int32_t bandwidthHz = 3000;     // span of the filter box
    int32_t agcMode = 0;            // -1 off, 0 normal, 1 fast, 2 slow
    bool noiseBlanker = false;
    bool noiseReduction = false;
    double noiseReductionStrength = 0.5;  // 0..1
    bool autoIqBalance = false;
    int32_t iqSampleDelay = 0;      // -1, 0, +1 samples
    double iqGain = 1.0;            // Q gain correction, 0.5 .. 2
    double iqPhaseDeg = 0.0;        // Q phase correction, -45 .. +45 degrees
    int32_t antenna = 0;            // 0 ANT 1, 1 ANT 2
    int32_t attenuator = 0;         // 0 ATT 0, 1 ATT-10, 2 ATT-20
    int32_t ifGain = 2;             // 0..3: IF -10, +0, +20, +40
    double volume = 0.5;            // 0..1
    int32_t outputLevel = 0;        // 0 low, 1 mean, 2 high
    int32_t outputSelect = 0;       // 0 OUT 1, 1 OUT 2
    int32_t tuningStepIndex = 0;    // receiver/TuningSteps.h
    int32_t tuningStepHz = 10;
    int32_t referenceSource = 0;    // 0 off, 1 reference input, 2 reference output
    double referenceTrimHz = 0.0;   // error of the 48 MHz reference, -10000 .. +10000
    bool txMute = false;            // an overloaded buffer is muted
    bool auxIqXY = false;           // the auxiliary I/Q display: X-Y
    bool auxIqTime = false;         // ... or I and Q against time
};

} // namespace kv
