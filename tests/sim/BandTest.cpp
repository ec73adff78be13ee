// The I/Q output: stations where the LO puts them, gains, antennas, clipping, and the
// faults the program's corrections are there to remove.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

#include "LineSignals.h"
#include "sim/BandSynthesizer.h"
#include "sim/MorseKeyer.h"
#include "sim/ReceiverState.h"
#include "sim/SimulatedQ210.h"
#include "sim/StationTable.h"
#include "sim/WireFormat.h"

namespace kv::sim {
namespace {

using Complex = std::complex<double>;
using Bytes = std::vector<uint8_t>;
constexpr double kPi = std::numbers::pi;
constexpr int kBlock = test::kBlock;

// The program's input correction: delay 0 or 1, gain, phase in its own units.
struct Correction {
    int delay = 1;
    double gain = kIqGainCorrection;
    double phaseDeg = kIqPhaseCorrectionDeg;
};

// Tunes a receiver the way the link does (controls, then the LO), with the antenna level.
void tune(SimulatedQ210& q210, double loHz, uint8_t control, int antenna = 0) {
    const uint64_t w = tuningWordFor(loHz);
    Bytes bytes = buildFrame({0x2C, 0x46, 0x02, control, 0x00, 0x29, 0, 0, 0, 0});
    const Bytes f = buildFrame({0x2C, 0x46, 0x01, uint8_t(w), uint8_t(w >> 8), uint8_t(w >> 16),
                                uint8_t(w >> 24), uint8_t(w >> 32), uint8_t(w >> 40), 0x00});
    bytes.insert(bytes.end(), f.begin(), f.end());
    const std::vector<int16_t> line = test::controlLine(bytes, q210.sampleRate(), antenna);
    for (size_t at = 0; at < line.size(); at += 2 * kBlock) q210.play(line.data() + at, kBlock);
}

std::vector<int16_t> captureRaw(SimulatedQ210& q210, int blocks) {
    std::vector<int16_t> raw(2 * kBlock * static_cast<size_t>(blocks));
    for (int b = 0; b < blocks; ++b) q210.capture(raw.data() + 2 * kBlock * b, kBlock);
    return raw;
}

std::vector<Complex> corrected(const std::vector<int16_t>& raw, Correction c) {
    const double phi = c.phaseDeg * 0.01747722, t = std::tan(phi), k = 1 / std::cos(phi);
    std::vector<Complex> iq;
    double previousLeft = 0;
    for (size_t n = 0; n < raw.size() / 2; ++n) {
        const double left = raw[2 * n], right = raw[2 * n + 1];
        double i = c.gain * left;
        if (c.delay > 0) {
            i = c.gain * previousLeft;
            previousLeft = left;
        }
        iq.emplace_back(i, -(right * k + t * i));
    }
    return iq;
}

// Amplitude of the line at `hz` (Hann-weighted DTFT), in LSB.
double lineAmplitude(const std::vector<Complex>& iq, double hz, int fs) {
    Complex sum = 0;
    double weights = 0;
    const size_t n = iq.size();
    const Complex step = std::polar(1.0, -2 * kPi * hz / fs);
    Complex rot = 1;
    for (size_t i = 0; i < n; ++i) {
        const double w = 1 - std::cos(2 * kPi * static_cast<double>(i) / static_cast<double>(n));
        sum += w * iq[i] * rot;
        weights += w;
        rot *= step;
    }
    return std::abs(sum) / weights;
}

double db(double ratio) { return 20 * std::log10(ratio); }

const Station& station(const char* name) {
    for (const Station& s : stationTable())
        if (std::string(s.name) == name) return s;
    throw std::runtime_error(name);
}

double amplitudeOf(const Station& s) { return 32767.0 * std::pow(10.0, s.levelDb / 20); }

constexpr uint8_t kDefaultControl = 0x82; // ATT 0, IF +20
constexpr double kLo = 6995000;

TEST(ReceiverBand, StationsLieWhereTheLoPutsThemWithTheirSidebands) {
    // Relative to the true LO (the reference runs high), at 48000 Hz: above the LO at
    // positive frequencies, suppressed carriers and opposite sidebands absent.
    SimulatedQ210 q210(48000);
    tune(q210, kLo, kDefaultControl);
    const std::vector<Complex> iq = corrected(captureRaw(q210, 8), {});
    const double lo = actualLoHz(tuningWordFor(kLo));
    const double gain = 10; // IF +20
    struct Line {
        const char* station;
        double offsetHz;     // from the station frequency
        double relativeDb;   // expected level against the station level; -200: absent
    };
    const Line lines[] = {
        {"Carrier", 0, 0},
        {"USB tone", 1200, 0},    {"USB tone", 0, -200},   {"USB tone", -1200, -200},
        {"LSB tone", -800, 0},    {"LSB tone", 0, -200},   {"LSB tone", 800, -200},
    };
    for (const Line& l : lines) {
        const Station& s = station(l.station);
        const double a = lineAmplitude(iq, s.frequencyHz + l.offsetHz - lo, 48000);
        const double rel = db(a / (gain * amplitudeOf(s)));
        SCOPED_TRACE(testing::Message() << l.station << " " << l.offsetHz << " Hz: " << rel << " dB");
        if (l.relativeDb > -100) EXPECT_NEAR(rel, l.relativeDb, 0.3);
        else EXPECT_LT(rel, -55);
    }
}

TEST(ReceiverBand, StationAppearsAtItsFftBin) {
    // A 4096-point spectrum of the corrected input: the carrier's bin is the largest of
    // its neighbourhood, far above its mirror bin, and it moves with the LO. The carrier
    // alone, 9 and 5 kHz above the LO, so that no other station lies on the mirror.
    const Station& carrier = station("Carrier");
    for (double lo : {carrier.frequencyHz - 9000.0, carrier.frequencyHz - 5000.0}) {
        SimulatedQ210 q210(48000, std::span<const Station>(&carrier, 1));
        tune(q210, lo, kDefaultControl);
        const std::vector<Complex> iq = corrected(captureRaw(q210, 2), {});
        const auto power = [&iq](int bin) {
            Complex sum = 0;
            for (int n = 0; n < 4096; ++n)
                sum += (1 - std::cos(2 * kPi * n / 4096)) * iq[n] * std::polar(1.0, -2 * kPi * bin * n / 4096);
            return std::norm(sum);
        };
        const double offset = carrier.frequencyHz - actualLoHz(tuningWordFor(lo));
        const int expectedBin = static_cast<int>(std::lround(offset * 4096 / 48000));
        int best = 0;
        double bestPower = 0;
        for (int bin = expectedBin - 30; bin <= expectedBin + 30; ++bin) {
            const double p = power(bin);
            if (p > bestPower) {
                bestPower = p;
                best = bin;
            }
        }
        EXPECT_EQ(best, expectedBin) << "LO " << lo;
        EXPECT_GT(10 * std::log10(bestPower / power(-expectedBin)), 30) << "LO " << lo;
    }
}

TEST(ReceiverBand, AttenuatorIfGainAndAntennaScaleTheBand) {
    struct Case {
        uint8_t control;
        int antenna;
        double gainDb;
    };
    const Case cases[] = {{0x80, 0, -10}, {0x81, 0, 0}, {0x82, 0, 20}, {0xC2, 0, 10},
                          {0xA2, 0, 0},   {0x82, 1, 14}, {0xC1, 1, -16}};
    const Station& carrier = station("Carrier");
    for (const Case& c : cases) {
        SimulatedQ210 q210(48000);
        tune(q210, kLo, c.control, c.antenna);
        const std::vector<Complex> iq = corrected(captureRaw(q210, 8), {});
        const double a = lineAmplitude(iq, carrier.frequencyHz - actualLoHz(tuningWordFor(kLo)), 48000);
        EXPECT_NEAR(db(a / amplitudeOf(carrier)), c.gainDb, 0.3)
            << std::hex << int{c.control} << " antenna " << c.antenna;
    }
}

TEST(ReceiverBand, StrongBandClipsAtTheRailsWithoutWrapping) {
    // The broadcast band at IF +40 overdrives the converter; the same band at IF +20 from
    // an identical receiver shows what the unclipped samples would have been.
    SimulatedQ210 loud(48000), normal(48000);
    tune(loud, 7268000, 0x83);
    tune(normal, 7268000, 0x82);
    const std::vector<int16_t> clipped = captureRaw(loud, 4), reference = captureRaw(normal, 4);
    int atRails = 0;
    for (size_t i = 0; i < clipped.size(); ++i) {
        const double expected = std::clamp(10.0 * reference[i], -32768.0, 32767.0);
        ASSERT_NEAR(clipped[i], expected, 40) << "sample " << i;
        atRails += clipped[i] == 32767 || clipped[i] == -32768;
    }
    EXPECT_GT(atRails, 50);
}

TEST(ReceiverBand, ProgramCorrectionRemovesTheImage) {
    // The image of the carrier (alone) 9 kHz above the LO: large without the sample
    // delay, about -40 dB with the delay alone, gone with delay, gain and phase set to the
    // receiver's.
    struct Case {
        Correction correction;
        double minDb, maxDb;
    };
    const Case cases[] = {{{0, 1.0, 0.0}, -20, 0}, {{1, 1.0, 0.0}, -46, -34}, {{}, -200, -65}};
    const Station& carrier = station("Carrier");
    const double lo = carrier.frequencyHz - 9000.0;
    SimulatedQ210 q210(48000, std::span<const Station>(&carrier, 1));
    tune(q210, lo, kDefaultControl);
    const std::vector<int16_t> raw = captureRaw(q210, 8);
    const double offset = carrier.frequencyHz - actualLoHz(tuningWordFor(lo));
    for (const Case& c : cases) {
        const std::vector<Complex> iq = corrected(raw, c.correction);
        const double image = db(lineAmplitude(iq, -offset, 48000) / lineAmplitude(iq, offset, 48000));
        EXPECT_GT(image, c.minDb) << "delay " << c.correction.delay << " gain " << c.correction.gain;
        EXPECT_LT(image, c.maxDb) << "delay " << c.correction.delay << " gain " << c.correction.gain;
    }
}

TEST(ReceiverBand, ReferenceErrorShiftsTheBandByTheTrimmerValue) {
    // 16 blocks resolve the carrier to well under a hertz: it sits where a 48 MHz
    // reference running kReferenceErrorHz high puts it, not at its nominal offset.
    SimulatedQ210 q210(48000);
    tune(q210, kLo, kDefaultControl);
    const std::vector<Complex> iq = corrected(captureRaw(q210, 16), {});
    const double nominal = station("Carrier").frequencyHz - kLo;
    double bestHz = 0, best = 0;
    for (double hz = nominal - 15; hz <= nominal + 5; hz += 0.25) {
        const double a = lineAmplitude(iq, hz, 48000);
        if (a > best) {
            best = a;
            bestHz = hz;
        }
    }
    const double expected = nominal - kLo * kReferenceErrorHz / 48e6; // 8.74 Hz below
    EXPECT_NEAR(bestHz, expected, 0.5);
}

TEST(ReceiverBand, StationsOutsideTheAliasFreeBandAreNotHeard) {
    // At 11025 Hz only about +-5 kHz is received: the carrier 20 kHz above the LO is gone,
    // the USB tone 6.2 kHz above it too, and so is its alias.
    SimulatedQ210 q210(11025);
    tune(q210, kLo, kDefaultControl);
    const std::vector<Complex> iq = corrected(captureRaw(q210, 8), {});
    const double lo = actualLoHz(tuningWordFor(kLo));
    const double carrierAlias = station("Carrier").frequencyHz - lo - 11025;
    EXPECT_LT(lineAmplitude(iq, carrierAlias, 11025), 2.0);
    const double lsb = station("LSB tone").frequencyHz - 800 - lo; // -5.8 kHz: outside too
    EXPECT_LT(lineAmplitude(iq, lsb + 11025, 11025), 2.0);
    tune(q210, 6990000, kDefaultControl);
    const std::vector<Complex> near = corrected(captureRaw(q210, 8), {});
    const double lo2 = actualLoHz(tuningWordFor(6990000));
    EXPECT_NEAR(db(lineAmplitude(near, station("LSB tone").frequencyHz - 800 - lo2, 11025) /
                   (10 * amplitudeOf(station("LSB tone")))),
                0, 0.3);
}

// Content of single stations, straight from the synthesizer with the LO on the station.
std::vector<Complex> alone(const Station& s, int fs, int frames) {
    BandSynthesizer synth(fs, std::span<const Station>(&s, 1));
    std::vector<Complex> out(static_cast<size_t>(frames));
    synth.render(s.frequencyHz, 1.0, out.data(), frames);
    return out;
}

TEST(ReceiverBand, ModulationHasTheTableDepthsAndDeviations) {
    const int fs = 44100;
    {
        const Station& am = station("AM broadcast");
        const std::vector<Complex> x = alone(am, fs, 16384);
        const double c = lineAmplitude(x, 0, fs), side = lineAmplitude(x, am.toneHz, fs);
        EXPECT_NEAR(side / c, am.depth / 2, 0.005);
        EXPECT_NEAR(c, amplitudeOf(am), amplitudeOf(am) * 0.01);
    }
    {
        const Station& fm = station("NFM tone");
        const std::vector<Complex> x = alone(fm, fs, 16384);
        double lo = 0, hi = 0;
        for (size_t i = 1; i < x.size(); ++i) {
            const double f = std::arg(x[i] * std::conj(x[i - 1])) * fs / (2 * kPi);
            lo = std::min(lo, f);
            hi = std::max(hi, f);
        }
        EXPECT_NEAR(hi, fm.deviationHz, 10);
        EXPECT_NEAR(lo, -fm.deviationHz, 10);
    }
    {
        // C-QUAM: L + R from the envelope, L - R from envelope times tan(phase).
        const Station& cq = station("C-QUAM stereo");
        const std::vector<Complex> x = alone(cq, fs, 16384);
        const double a = amplitudeOf(cq);
        std::vector<Complex> left, right;
        for (const Complex& z : x) {
            const double e = std::abs(z) / a;
            const double sum = e - 1, diff = e * std::tan(std::arg(z));
            left.emplace_back((sum + diff) / 2, 0);
            right.emplace_back((sum - diff) / 2, 0);
        }
        // A real cosine of amplitude d shows as d / 2 at +f.
        EXPECT_NEAR(lineAmplitude(left, cq.toneHz, fs), cq.depth / 2, 0.003);
        EXPECT_LT(lineAmplitude(left, cq.secondToneHz, fs), 0.003);
        EXPECT_NEAR(lineAmplitude(right, cq.secondToneHz, fs), cq.depth / 2, 0.003);
        EXPECT_LT(lineAmplitude(right, cq.toneHz, fs), 0.003);
    }
    {
        // DRM-like block: flat inside its width, empty outside.
        const Station& drm = station("DRM block");
        const std::vector<Complex> x = alone(drm, fs, 65536);
        const double inside = lineAmplitude(x, 2000, fs) + lineAmplitude(x, -3000, fs);
        const double outside = lineAmplitude(x, 7000, fs) + lineAmplitude(x, -8000, fs);
        EXPECT_LT(db(outside / inside), -40);
        double power = 0;
        for (const Complex& z : x) power += std::norm(z);
        EXPECT_NEAR(db(std::sqrt(power / x.size()) / amplitudeOf(drm)), 0, 0.1);
    }
}

TEST(ReceiverBand, MorseStationKeysItsText) {
    // "CQ": -.-. --.- then a word space, in dot units.
    const std::vector<uint8_t> cq = {1, 1, 1, 0, 1, 0, 1, 1, 1, 0, 1, 0, 0, 0, 1, 1, 1, 0, 1, 1,
                                     1, 0, 1, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(morseUnits("CQ"), cq);
    // The keyed envelope follows the units at 20 wpm (60 ms each), with soft edges.
    MorseKeyer keyer("CQ", 20, 48000);
    std::vector<double> env(static_cast<size_t>(cq.size()) * 2880);
    for (double& e : env) e = keyer.next();
    for (size_t u = 0; u < cq.size(); ++u) EXPECT_NEAR(env[u * 2880 + 2000], cq[u], 0.01) << "unit " << u;
    EXPECT_GT(env[2], 0.0);
    EXPECT_LT(env[2], 0.5);
}

} // namespace
} // namespace kv::sim
