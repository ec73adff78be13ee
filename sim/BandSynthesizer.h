#pragma once
// The stations of the band, mixed down by the receiver's LO to complex baseband at the
// sample rate: a station at f appears at f - LO, so one above the LO lies at a positive
// frequency. Each station is a carrier phasor (a rotation per sample, renormalised every
// block) times its complex modulation envelope, which repeats with the modulating tone
// and is read from a table by a 32-bit phase accumulator with linear interpolation. A
// station is heard only while it lies inside the receiver's alias-free band, |f - LO| plus
// its half width below 0.46 * fs.

#include <complex>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "sim/MorseKeyer.h"
#include "sim/StationTable.h"

namespace kv::sim {

class BandSynthesizer {
public:
    BandSynthesizer(int sampleRate, std::span<const Station> stations);

    // Adds `frames` samples of the band seen through an LO at loHz, scaled by `gain`
    // (full scale 32767 at gain 1), to `out`.
    void render(double loHz, double gain, std::complex<double>* out, int frames);

    // True when the station is inside the received band for this LO.
    bool audible(const Station& station, double loHz) const;

private:
    struct Voice {
        const Station* station = nullptr;
        double amplitude = 0;                      // full-scale units
        std::vector<std::complex<double>> table;   // one period of the envelope, plus a guard entry
        int tableBits = 0;
        uint32_t phase = 0;
        uint32_t step = 0;                         // per sample, 2^32 = one period
        std::unique_ptr<MorseKeyer> keyer;         // Morse stations only
        std::complex<double> carrier{1.0, 0.0};
        std::complex<double> rotation{1.0, 0.0};
        double offsetHz = 1e300;                   // offset the rotation was made for
    };

    void renderVoice(Voice& v, double gain, std::complex<double>* out, int frames);

    int sampleRate_;
    std::vector<Voice> voices_;
};

} // namespace kv::sim
