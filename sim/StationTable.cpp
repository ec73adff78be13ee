#include "sim/StationTable.h"

namespace kv::sim {

namespace {

// Five stations in the 40 m amateur band, all inside the received band of the default
// tuning (7000000 Hz USB, centre 6995000 Hz, 48000 Hz) and clear of each other's images
// about that LO; three in the 41 m broadcast band, all inside the received band of a
// centre at 7268000 Hz (no station sits on that LO, where the DC filter would eat it).
const Station kStations[] = {
    {.name = "NFM tone", .frequencyHz = 6978000, .content = Content::FmTone, .levelDb = -50,
     .toneHz = 600, .deviationHz = 2500},
    {.name = "CW beacon", .frequencyHz = 6984000, .content = Content::Morse, .levelDb = -56,
     .wordsPerMinute = 20, .text = "CQ CQ DE Q210 Q210 K"},
    {.name = "LSB tone", .frequencyHz = 6990000, .content = Content::LsbTone, .levelDb = -52,
     .toneHz = 800},
    {.name = "USB tone", .frequencyHz = 7000000, .content = Content::UsbTone, .levelDb = -46,
     .toneHz = 1200},
    {.name = "Carrier", .frequencyHz = 7004000, .content = Content::Carrier, .levelDb = -50},
    {.name = "AM broadcast", .frequencyHz = 7255000, .content = Content::AmTone, .levelDb = -38,
     .toneHz = 1000, .depth = 0.5},
    {.name = "C-QUAM stereo", .frequencyHz = 7265000, .content = Content::CquamStereo,
     .levelDb = -40, .toneHz = 500, .secondToneHz = 1500, .depth = 0.3},
    {.name = "DRM block", .frequencyHz = 7280000, .content = Content::DrmNoise, .levelDb = -48,
     .widthHz = 10000},
};

} // namespace

std::span<const Station> stationTable() { return kStations; }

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
