#pragma once
// Everything the receive chain and the audio threads read of the receiver's settings, as
// one plain record. The GUI thread gathers it from the settings record and the front
// panel and publishes it whenever a field changes; the capture thread takes the newest
// one at the start of every buffer, so a change made during a buffer takes effect with
// the next one, and nothing in a buffer sees half of a change.

#include <cstdint>

#include "dsp/BlockSize.h"
#include "dsp/ComplexD.h"

namespace kv {

struct ReceiverParams {
    int32_t mode = 2;               // demodulation mode, dsp/Modes.h
    int32_t sampleRate = 48000;     // Hz
    int32_t inputMode = 0;          // 0 I/Q stereo, 1 real, 2 USBrx
    int32_t tunedHz = 0;            // the receive frequency
    int32_t centerHz = 0;           // the frequency at 0 Hz of the I/Q input
    double upperEdgeHz = 2700.0;    // pass band, distance from the carrier
    double lowerEdgeHz = 300.0;
    int32_t bandwidthHz = 0;        // display bandwidth of the output
    int32_t agcMode = 0;            // -1 off, 0 normal, 1 fast, 2 slow
    int32_t noiseBlanker = 0;       // 0 off
    int32_t noiseReduction = 0;     // 0 off
    double noiseReductionStrength = 0.5;  // 0..1, see NoiseReduction
    int32_t autoIqBalance = 0;      // automatic image correction, 0 off
    int32_t iqSampleDelay = 0;      // -1, 0, +1 samples
    double iqGain = 1.0;            // Q gain correction
    double iqPhaseDeg = 0.0;        // Q phase correction, degrees
    int32_t txMute = 0;             // 1: an overloaded buffer is muted
    int32_t auxIqXY = 0;            // the auxiliary I/Q display: X-Y
    int32_t auxIqTime = 0;          // ... or I and Q against time
    int32_t outputLevel = 0;        // output gain step of the playback thread
    double levelOffsetDb = 0.0;     // IF gain level reference of the level reports, dB
    ComplexD filterResponse[kFftSize] = {};  // the designed filter, multiplied into every spectrum
    // Counts the changes its publisher made (not a setting: sameParams leaves it out); the
    // display frames say which generation a signal level was measured under.
    uint32_t generation = 0;
};

// Field by field, the filter response included; the generation left out.
bool sameParams(const ReceiverParams& a, const ReceiverParams& b);

} // namespace kv
