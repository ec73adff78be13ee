#pragma once
// The simulated Q210 receiver, without threads and without a clock: whoever owns it calls
// play() with every block the program sends to the receiver's audio output and capture()
// for every block of I/Q the program reads from its audio input, at the sample rate the
// device was opened with.
//
// Control input (playback stream): the left channel's level selects the antenna
// (positive ANT 1, negative ANT 2), the right channel carries the link's characters,
// which are framed, checked and obeyed; replies go out on the I channel.
//
// I/Q output (capture stream): the band mixed down by the LO (a station above the LO at a
// positive frequency), scaled by antenna, attenuator and IF gain, plus the noise floor,
// then the converter's faults: a gain and phase error between I and Q, the Q sample one
// frame late, a reference that runs high, rounding and clipping to 16 bits. Left is I,
// right is -Q, the polarity the program's input correction undoes.

#include <complex>
#include <cstdint>
#include <span>
#include <vector>

#include "sim/BandSynthesizer.h"
#include "sim/ControlLineDecoder.h"
#include "sim/NoiseSource.h"
#include "sim/ReceiverState.h"
#include "sim/ReplyInjector.h"
#include "sim/WireFormat.h"

namespace kv::sim {

// The receiver's imperfections, chosen so that the program's I/Q correction and the
// reference trimmer have something to correct. The program's input correction removes
// them exactly with "gain adj" kIqGainCorrection, "phase" kIqPhaseCorrectionDeg and
// "sample delay" 1; the trimmer does with +kReferenceErrorHz.
inline constexpr double kIqGainCorrection = 1.02;     // I comes out 2 % low
inline constexpr double kIqPhaseCorrectionDeg = 1.5;  // in the program's phase units
inline constexpr double kPhaseUnitRad = 0.01747722;   // the program's radians per phase unit
inline constexpr double kReferenceErrorHz = 60.0;     // the 48 MHz reference runs 60 Hz high

// Levels in dB: ANT 2 hears the band 6 dB lower than ANT 1.
inline constexpr double kAntennaGainDb[2] = {0.0, -6.0};
// Noise floor: antenna noise (scaled with the band), r.m.s. in dB below full scale at IF
// gain 0 dB, and the converter's own noise in LSB r.m.s.
inline constexpr double kBandNoiseDb = -90.0;
inline constexpr double kConverterNoiseLsb = 0.5;

// The LO the DDS really produces for a tuning word, with the reference error.
double actualLoHz(uint64_t tuningWord);

class SimulatedQ210 {
public:
    // The LO the receiver comes up with: the program's default centre frequency.
    static constexpr double kPowerOnLoHz = 6995000.0;

    // A receiver that hears `stations` (the whole band unless told otherwise; the span must
    // outlive the receiver).
    explicit SimulatedQ210(int sampleRate, std::span<const Station> stations = stationTable());

    int sampleRate() const { return sampleRate_; }
    const ReceiverState& state() const { return state_; }
    // Takes over the state of a receiver that ran at another sample rate.
    void restoreState(const ReceiverState& state) { state_ = state; }

    void play(const int16_t* stereo, int frames);
    void capture(int16_t* stereo, int frames);

private:
    void obey(const std::vector<uint8_t>& payload);

    int sampleRate_;
    ReceiverState state_;
    ControlLineDecoder line_;
    FrameParser parser_;
    ReplyInjector replies_;
    BandSynthesizer band_;
    NoiseSource noise_{0x51210};
    std::vector<uint8_t> bytes_;
    std::vector<uint8_t> payload_;
    std::vector<std::complex<double>> iq_;
    std::complex<double> previous_{0.0, 0.0}; // last sample of the previous block, for the Q delay
};

} // namespace kv::sim
