#include "sim/StationTable.h"

#include <cstdio>

namespace kv::sim {

namespace {

// The 40 m stations lie where the first start leaves the receiver: centre 6995000 Hz at
// 48000 Hz, the tuned frequency 7007000 Hz after OK in the configuration dialog (a
// quarter of the sample rate above the centre) and 7000000 Hz after Cancel, both in USB.
// Each station is tuned by typing its frequency on the keypad, which puts the LO 11 to 13
// kHz below it; the stations are spaced so that none lies inside another's default pass
// band, nor does the image of one (left by an I/Q correction not yet set, about 40 dB
// down) lie inside another's pass band at those LOs. The three 41 m broadcast stations
// follow the same rule among themselves; none sits on an LO, where the DC filter would
// take it away.
const Station kStations[] = {
    {.name = "USB tone 2", .frequencyHz = 7007000, .content = Content::UsbTone, .levelDb = -46,
     .toneHz = 1000, .modes = "USB", .listenHz = 7007000, .title = "USB tone (first start, OK)"},
    {.name = "USB tone", .frequencyHz = 7000000, .content = Content::UsbTone, .levelDb = -46,
     .toneHz = 1200, .modes = "USB", .listenHz = 7000000,
     .title = "USB tone (the default tuning; first start, Cancel)"},
    {.name = "Carrier", .frequencyHz = 7015000, .content = Content::Carrier, .levelDb = -50,
     .modes = "AMs / UBs / LBs", .listenHz = 7015000, .title = "Steady carrier"},
    {.name = "LSB tone", .frequencyHz = 6990000, .content = Content::LsbTone, .levelDb = -52,
     .toneHz = 800, .modes = "LSB", .listenHz = 6990000},
    {.name = "CW beacon", .frequencyHz = 6986000, .content = Content::Morse, .levelDb = -56,
     .wordsPerMinute = 20, .text = "CQ CQ DE Q210 Q210 K", .modes = "CW", .listenHz = 6986800},
    {.name = "NFM tone", .frequencyHz = 6978000, .content = Content::FmTone, .levelDb = -50,
     .toneHz = 600, .deviationHz = 2500, .modes = "FM", .listenHz = 6978000, .title = "Narrow FM"},
    {.name = "AM broadcast", .frequencyHz = 7255000, .content = Content::AmTone, .levelDb = -38,
     .toneHz = 1000, .depth = 0.5, .modes = "AM", .listenHz = 7255000, .title = "AM broadcast (41 m)"},
    {.name = "C-QUAM stereo", .frequencyHz = 7265000, .content = Content::CquamStereo,
     .levelDb = -40, .toneHz = 500, .secondToneHz = 1500, .depth = 0.3, .modes = "C-QAM",
     .listenHz = 7265000},
    {.name = "DRM block", .frequencyHz = 7300000, .content = Content::DrmNoise, .levelDb = -48,
     .widthHz = 10000, .modes = "DRM", .listenHz = 7300000, .title = "DRM-like block"},
};

// The default IF gain (+20 dB) over the table's levels, as the S-meter and panadapter show them.
constexpr double kDefaultIfGainDb = 20;

std::string format(const char* pattern, double a = 0, double b = 0, double c = 0) {
    char text[160];
    std::snprintf(text, sizeof text, pattern, a, b, c);
    return text;
}

std::string frequencyColumn(const Station& s) {
    switch (s.content) {
    case Content::UsbTone:
    case Content::LsbTone: return format("%.0f Hz, suppressed carrier", s.frequencyHz);
    case Content::DrmNoise: return format("%.0f Hz, %.0f kHz wide", s.frequencyHz, s.widthHz / 1000);
    default: return format("%.0f Hz", s.frequencyHz);
    }
}

std::string heardColumn(const Station& s) {
    switch (s.content) {
    case Content::Carrier:
        return format("no tone (a steady carrier); S-meter and panadapter at %.0f dBFS",
                      s.levelDb + kDefaultIfGainDb);
    case Content::AmTone:
        return format("%.0f Hz tone, %.0f %% modulation", s.toneHz, 100 * s.depth);
    case Content::UsbTone:
    case Content::LsbTone: return format("%.0f Hz tone", s.toneHz);
    case Content::Morse:
    {
        std::string heard(1, '"');
        heard += s.text ? s.text : "";
        heard += '"';
        heard += format(" at %.0f wpm, %.0f Hz note", s.wordsPerMinute, s.listenHz - s.frequencyHz);
        return heard;
    }
    case Content::FmTone:
        return format("%.0f Hz tone, +-%.1f kHz deviation", s.toneHz, s.deviationHz / 1000);
    case Content::CquamStereo:
        return format("left %.0f Hz, right %.0f Hz, %.0f %% each", s.toneHz, s.secondToneHz, 100 * s.depth);
    case Content::DrmNoise:
        return format("flat noise block, %.0f-%.0f kHz", (s.frequencyHz - s.widthHz / 2) / 1000,
                      (s.frequencyHz + s.widthHz / 2) / 1000);
    }
    return {};
}

} // namespace

std::span<const Station> stationTable() { return kStations; }

std::string whereToTuneTable() {
    std::string table = "| Station | Frequency | Mode | Tune to | You hear / see |\n"
                        "|---|---|---|---|---|\n";
    for (const Station& s : kStations)
        table += "| " + std::string(s.title ? s.title : s.name) + " | " + frequencyColumn(s) + " | " +
                 s.modes + " | " + std::to_string(s.listenHz) + " | " + heardColumn(s) + " |\n";
    return table;
}

double halfWidthHz(const Station& s) {
    switch (s.content) {
    case Content::Carrier: return 0;
    case Content::AmTone: return s.toneHz;
    case Content::UsbTone:
    case Content::LsbTone: return s.toneHz;
    case Content::Morse: return 100; // keying sidebands
    case Content::FmTone: return s.deviationHz + 2 * s.toneHz;
    case Content::CquamStereo: return 2 * s.secondToneHz;
    case Content::DrmNoise: return s.widthHz / 2;
    }
    return 0;
}

} // namespace kv::sim
