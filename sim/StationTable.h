#pragma once
// The band the simulated receiver hears: one table of stations with known content. Levels
// are at the converter with ANT 1, no attenuation and IF gain 0 dB, in dB below full scale
// (32767): the carrier for AM, FM, C-QUAM, CW and the steady carrier, the tone for the
// sideband stations, the r.m.s. level for the DRM-like block. The default IF gain (+20 dB)
// lifts them all by 20 dB.

#include <span>
#include <string>

namespace kv::sim {

enum class Content {
    Carrier,     // unmodulated carrier
    AmTone,      // AM, one tone at `depth` (modulation index)
    UsbTone,     // suppressed carrier, one tone above it
    LsbTone,     // suppressed carrier, one tone below it
    Morse,       // keyed carrier sending `text` at `wordsPerMinute`
    FmTone,      // narrow FM, one tone at `deviationHz`
    CquamStereo, // C-QUAM AM stereo: left `toneHz`, right `secondToneHz`, each at `depth`
    DrmNoise,    // flat noise block `widthHz` wide, centred on the frequency
};

struct Station {
    const char* name;
    int frequencyHz;        // carrier, suppressed carrier or block centre
    Content content;
    double levelDb;
    double toneHz = 0;
    double secondToneHz = 0;
    double depth = 0;
    double deviationHz = 0;
    double widthHz = 0;
    double wordsPerMinute = 0;
    const char* text = nullptr;
    // Where a listener finds the station: the demodulation modes that bring it out (panel
    // buttons, separated by " / "), the frequency to tune to, and how the README names it.
    const char* modes = "";
    int listenHz = 0;
    const char* title = nullptr;  // the name when null
};

std::span<const Station> stationTable();

// The README's "where to tune" table (Markdown, one row per station, ending with a line
// feed), written from the station table so that the two cannot disagree.
std::string whereToTuneTable();

// Half the bandwidth a station occupies around its frequency, in Hz.
double halfWidthHz(const Station& station);

} // namespace kv::sim
