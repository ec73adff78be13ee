// Two receiver objects, each with its own receive chain, on the same captured buffers of
// the simulated receiver: tuned to different stations in different modes, each hears its
// own station's tone and next to nothing of the other's (how every web listener gets a
// receiver of its own on the one capture).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <optional>
#include <span>
#include <vector>

#include "dsp/BlockSize.h"
#include "dsp/Fft.h"
#include "dsp/Modes.h"
#include "dsp/receive/ReceiveChain.h"
#include "receiver/Receiver.h"
#include "sim/SimulatedQ210.h"
#include "sim/StationTable.h"

namespace kv {
namespace {

constexpr int kRate = 48000;
constexpr int kSettleBuffers = 40;   // filters and carrier loops settle
constexpr int kMeasureBuffers = 48;  // about two seconds

class AudioQueue final : public SampleQueue {
public:
    int32_t queuedCount() const override { return 0; }  // an output that keeps up
    void put(const double* v, int count) override { values.insert(values.end(), v, v + count); }
    std::vector<double> values;
};

// A listener: a receiver object, and a chain that takes its parameters from it.
struct Listener {
    Receiver receiver;
    AudioQueue left, right;
    std::unique_ptr<ReceiveChain> chain;

    // Tuned as the program's receiver is (the band moves to the tuning, here the one the
    // receiver delivers at power-on), or, given `sharedCentreHz`, inside another
    // receiver's band that this one cannot move, as a web listener is.
    Listener(int mode, int32_t tunedHz, std::optional<int32_t> sharedCentreHz = {}) {
        // The simulated receiver's reference error and I/Q faults, corrected as a user does;
        // no AGC, whose gain would carry the difference of two runs for seconds.
        receiver.setInputMode(0);
        receiver.setReferenceTrimHz(sim::kReferenceErrorHz);
        receiver.setIqSampleDelay(1);
        receiver.setIqGain(sim::kIqGainCorrection);
        receiver.setIqPhaseDeg(sim::kIqPhaseCorrectionDeg);
        receiver.setAgcMode(-1);
        receiver.setMode(mode);
        if (sharedCentreHz)
            EXPECT_TRUE(receiver.setFixedBandTuning(tunedHz, *sharedCentreHz).applied());
        else
            receiver.setTuning(tunedHz, static_cast<int32_t>(sim::SimulatedQ210::kPowerOnLoHz));
        ReceivePorts ports;
        ports.leftQueue = &left;
        ports.rightQueue = &right;
        chain = std::make_unique<ReceiveChain>(ports);
        chain->setDisplaySkip(true);
        receiver.connectParams([this](const ReceiverParams& p) { chain->publishParams(p); });
    }

    // What it heard after the chain settled.
    std::vector<double> heard() const {
        return {right.values.end() - std::size_t{kMeasureBuffers} * kBlockSize, right.values.end()};
    }
};

// The simulated receiver with `band` on the air, its captured buffers through every
// listener's chain: the same buffers for all.
void listen(std::span<const sim::Station> band, std::span<Listener* const> listeners) {
    sim::SimulatedQ210 rx(kRate, band);
    std::vector<int16_t> frames(2 * kBlockSize);
    for (int i = 0; i < kSettleBuffers + kMeasureBuffers; ++i) {
        rx.capture(frames.data(), kBlockSize);
        for (Listener* l : listeners) l->chain->ProcessBuffer(frames.data());
    }
}

// Averaged power spectrum in 4096-point Hann windows, bin k at k fs / 4096.
std::vector<double> spectrum(const std::vector<double>& audio) {
    std::vector<double> sum(kFftSize / 2, 0.0);
    std::vector<ComplexD> block(kFftSize);
    for (std::size_t at = 0; at + kFftSize <= audio.size(); at += kFftSize / 2) {
        for (int n = 0; n < kFftSize; ++n)
            block[n] = {audio[at + n] * (1 - std::cos(2 * std::numbers::pi * n / kFftSize)), 0.0};
        fft(kFftPower, 0, block.data());
        for (int k = 0; k < kFftSize / 2; ++k) sum[k] += block[k].re * block[k].re + block[k].im * block[k].im;
    }
    return sum;
}

constexpr double kBinHz = static_cast<double>(kRate) / kFftSize;
constexpr double kTopHz = 10000;

// The strongest line from 100 Hz up, Hz.
double dominantHz(const std::vector<double>& s) {
    const auto first = s.begin() + static_cast<int>(100 / kBinHz);
    return (std::max_element(first, s.end()) - s.begin()) * kBinHz;
}

// How far (dB) the tone and its harmonics (+-50 Hz) stand above everything else from
// 100 Hz to 10 kHz: noise, images, the other stations.
double toneOverRestDb(const std::vector<double>& s, double toneHz) {
    double own = 0, rest = 0;
    for (int k = static_cast<int>(100 / kBinHz); k * kBinHz < kTopHz; ++k) {
        const double hz = k * kBinHz;
        const double harmonic = std::round(hz / toneHz);
        (harmonic >= 1 && std::abs(hz - harmonic * toneHz) <= 50 ? own : rest) += s[k];
    }
    return 10 * std::log10(own / std::max(rest, 1e-30));
}

// Signal over interference, dB: the station alone against what the rest of the band adds.
double sirDb(const std::vector<double>& whole, const std::vector<double>& alone) {
    double signal = 0, added = 0;
    for (std::size_t i = 0; i < whole.size(); ++i) {
        signal += alone[i] * alone[i];
        added += (whole[i] - alone[i]) * (whole[i] - alone[i]);
    }
    return 10 * std::log10(signal / std::max(added, 1e-30));
}

const sim::Station& stationAt(int frequencyHz) {
    for (const sim::Station& s : sim::stationTable())
        if (s.frequencyHz == frequencyHz) return s;
    ADD_FAILURE() << "no station at " << frequencyHz;
    return sim::stationTable().front();
}

TEST(TwoReceivers, EachHearsItsOwnStationOnTheSameCapture) {
    struct Tuned {
        const sim::Station& station;
        int mode;
    };
    const Tuned tuned[] = {{stationAt(7000000), kModeUsb}, {stationAt(6990000), kModeLsb}};
    // The program's receiver, tuned inside the band delivered at power-on (it did not move
    // it), and a listener on that band.
    Listener a(tuned[0].mode, tuned[0].station.listenHz);
    ASSERT_EQ(a.receiver.state().tuning.loHz, static_cast<int32_t>(sim::SimulatedQ210::kPowerOnLoHz));
    const int32_t sharedCentre = a.receiver.state().tuning.centerHz;
    Listener b(tuned[1].mode, tuned[1].station.listenHz, sharedCentre);
    Listener* both[] = {&a, &b};
    listen(sim::stationTable(), both);

    for (int i = 0; i < 2; ++i) {
        const sim::Station& station = tuned[i].station;
        SCOPED_TRACE(station.name);
        Listener alone(tuned[i].mode, station.listenHz, sharedCentre);
        Listener* one[] = {&alone};
        listen(std::span<const sim::Station>(&station, 1), one);

        const std::vector<double> heard = both[i]->heard();
        const std::vector<double> s = spectrum(heard);
        const double hz = dominantHz(s), clean = toneOverRestDb(s, station.toneHz);
        const double sir = sirDb(heard, alone.heard());
        EXPECT_NEAR(hz, station.toneHz, 20);
        EXPECT_GT(sir, 30.0);
        EXPECT_GT(clean, 30.0);
        std::printf("%s: %.1f Hz, S/I %.1f dB, %.1f dB above the rest\n", station.name, hz, sir, clean);
    }
}

} // namespace
} // namespace kv
