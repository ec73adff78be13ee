// The noise reduction inside the receive chain: real recordings with white noise added at
// known levels come out cleaner with the signal kept at its level; switched off the chain
// is bit for bit what it was; a steady tone in noise neither pumps nor leaves "musical"
// residual noise.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "dsp/Fft.h"
#include "dsp/Modes.h"
#include "dsp/NoiseReduction.h"
#include "tests/dsp/receive/ReceiveFixture.h"
#include "tests/dsp/receive/WavFixture.h"

namespace kv {
namespace {

constexpr double kPi = 3.141592653589793;

struct NoiseSetting {
    bool on = false;
    double strength = 0.5;
};

// Plays interleaved I/Q frames through the chain as the wave player would (I = L, Q = R),
// tuned to the centre, AGC off; returns the demodulated output.
std::vector<double> play(const std::vector<int16_t>& frames, int rate, int mode, NoiseSetting nr) {
    test::useSettings(rate, mode);
    test::ReceiveRig rig;
    rig.receiver.setNoiseReduction(nr.on);
    rig.receiver.setNoiseReductionStrength(nr.strength);
    rig.tune(10000000, 10000000);
    WavData wav;
    wav.rate = rate;
    wav.frames = frames;
    WavSource source(wav);
    rig.chain->ports().player = &source;
    const std::vector<int16_t> silence(2 * test::kFrames, 0);
    while (source.isPlaying()) rig.process(silence);
    return rig.right.values;
}

// White Gaussian noise of r.m.s. `sigma` per component added to `frames` (rounded and
// clipped to 16 bits), after `leadIn` frames of the noise alone.
std::vector<int16_t> withNoise(const std::vector<int16_t>& frames, double sigma, std::size_t leadIn,
                               unsigned seed) {
    std::mt19937 random(seed);
    std::normal_distribution<double> gauss(0.0, sigma);
    std::vector<int16_t> out(2 * leadIn + frames.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double clean = i < 2 * leadIn ? 0.0 : frames[i - 2 * leadIn];
        out[i] = static_cast<int16_t>(std::clamp(std::lround(clean + gauss(random)), -32767L, 32767L));
    }
    return out;
}

double energy(const std::vector<double>& v, std::size_t at, std::size_t n) {
    double e = 0.0;
    for (std::size_t i = at; i < at + n && i < v.size(); ++i) e += v[i] * v[i];
    return e;
}

struct Quality {
    double segmentalSnrDb;  // mean over all segments, each clamped to -10..35 dB
    double signalSnrDb;     // the same over the signal's segments only
    double levelDb;         // how much of the clean signal comes through its segments
};

constexpr std::size_t kSegment = 1024;  // 21 ms at 48000 Hz

// The segments of `clean` from `from` on where the signal is within 20 dB of its
// strongest segment.
std::vector<bool> signalSegments(const std::vector<double>& clean, std::size_t from) {
    double strongest = 0.0;
    for (std::size_t at = from; at + kSegment <= clean.size(); at += kSegment)
        strongest = std::max(strongest, energy(clean, at, kSegment));
    std::vector<bool> strong;
    for (std::size_t at = from; at + kSegment <= clean.size(); at += kSegment)
        strong.push_back(energy(clean, at, kSegment) >= strongest * 0.01);
    return strong;
}

// Segmental SNR against the clean output `clean` as Quackenbush, Barnwell and Clements
// define it: the mean over every segment of 1024 values from `from` on of its SNR clamped
// to -10..35 dB (the clamp is what keeps segments without signal, where the recording's
// own background is the reference, from ruling the mean). Beside it the same mean over
// the signal's segments, and the level over those.
Quality measure(const std::vector<double>& clean, const std::vector<double>& out, std::size_t from) {
    const std::vector<bool> strong = signalSegments(clean, from);
    double allSum = 0.0, signalSum = 0.0, cross = 0.0, reference = 0.0;
    int signalCount = 0;
    for (std::size_t s = 0; s < strong.size(); ++s) {
        const std::size_t at = from + s * kSegment;
        const double e = energy(clean, at, kSegment);
        double error = 0.0, c = 0.0;
        for (std::size_t i = at; i < at + kSegment; ++i) {
            error += (out[i] - clean[i]) * (out[i] - clean[i]);
            c += out[i] * clean[i];
        }
        const double snr = std::clamp(10.0 * std::log10(std::max(e, 1e-30) / std::max(error, 1e-30)), -10.0, 35.0);
        allSum += snr;
        if (!strong[s]) continue;
        signalSum += snr;
        cross += c;
        reference += e;
        ++signalCount;
    }
    EXPECT_GT(signalCount, 10);
    if (signalCount == 0) return {};
    return {allSum / static_cast<double>(strong.size()), signalSum / signalCount, 20.0 * std::log10(cross / reference)};
}

// The in-band level of white noise of r.m.s. 1 per component after the chain (it is
// linear with the noise reduction off), so that noise can be added at a known SNR.
double noiseGain(int rate, int mode, std::size_t frames) {
    const auto noise = play(withNoise(std::vector<int16_t>(2 * frames, 0), 1000.0, 0, 7), rate, mode, {});
    return std::sqrt(energy(noise, 0, noise.size()) / noise.size()) / 1000.0;
}

struct RecordingCase {
    const char* file;
    int mode;
    double shiftHz;  // the recording as a receiver tuned that much lower would give it
    double snrDb;    // in the pass band, of the clean output's signal segments
    double minimumGainDb = 6.0;        // segmental SNR over all segments improves by
    double minimumSignalGainDb = 6.0;  // and over the signal's segments
};

// The recording's I/Q moved up by `hz` and scaled to a peak of 1/16 of full scale, which
// leaves room for the noise.
std::vector<int16_t> prepared(const WavData& wav, double hz) {
    const std::size_t frames = wav.frames.size() / 2;
    std::vector<double> moved(2 * frames);
    double peak = 1.0;
    for (std::size_t n = 0; n < frames; ++n) {
        const double w = 2.0 * kPi * hz * static_cast<double>(n) / wav.rate;
        const double i = wav.frames[2 * n], q = wav.frames[2 * n + 1];
        moved[2 * n] = i * std::cos(w) - q * std::sin(w);
        moved[2 * n + 1] = i * std::sin(w) + q * std::cos(w);
        peak = std::max({peak, std::abs(moved[2 * n]), std::abs(moved[2 * n + 1])});
    }
    std::vector<int16_t> scaled(moved.size());
    for (std::size_t i = 0; i < scaled.size(); ++i) scaled[i] = static_cast<int16_t>(std::lround(moved[i] * 2048.0 / peak));
    return scaled;
}

void PrintTo(const RecordingCase& c, std::ostream* os) {
    *os << c.file << ", mode " << c.mode << ", moved " << c.shiftHz << " Hz, " << c.snrDb << " dB";
}

class NoiseReductionOnRecordings : public ::testing::TestWithParam<RecordingCase> {};

TEST_P(NoiseReductionOnRecordings, ImprovesSegmentalSnrAndKeepsTheSignalWithin1Db) {
    const RecordingCase c = GetParam();
    const WavData wav = loadRecording(c.file);
    if (wav.frames.empty()) GTEST_SKIP() << c.file << " not found in tests/data/real or the shared data folder";
    const std::size_t leadIn = 3 * static_cast<std::size_t>(wav.rate);  // noise alone first

    const std::vector<int16_t> scaled = prepared(wav, c.shiftHz);
    std::vector<int16_t> padded(2 * leadIn, 0);
    padded.insert(padded.end(), scaled.begin(), scaled.end());
    const auto clean = play(padded, wav.rate, c.mode, {});

    // The clean signal's power over its segments sets the noise for the wanted SNR.
    const std::vector<bool> strong = signalSegments(clean, leadIn);
    double power = 0.0;
    int segments = 0;
    for (std::size_t s = 0; s < strong.size(); ++s)
        if (strong[s]) {
            power += energy(clean, leadIn + s * kSegment, kSegment) / kSegment;
            ++segments;
        }
    const double sigma = std::sqrt(power / segments / std::pow(10.0, c.snrDb / 10.0)) /
                         noiseGain(wav.rate, c.mode, wav.frames.size() / 2);
    const auto noisy = withNoise(scaled, sigma, leadIn, 22);

    const Quality off = measure(clean, play(noisy, wav.rate, c.mode, {false}), leadIn);
    const Quality on = measure(clean, play(noisy, wav.rate, c.mode, {true, NoiseReduction::kDefaultStrength}), leadIn);
    const auto figures = [&] {
        std::ostringstream text;
        text << "segmental SNR off " << off.segmentalSnrDb << " dB, on " << on.segmentalSnrDb
             << " dB; over the signal's segments off " << off.signalSnrDb << " dB, on " << on.signalSnrDb
             << " dB; level on " << on.levelDb << " dB";
        return text.str();
    };
    EXPECT_GE(on.segmentalSnrDb - off.segmentalSnrDb, c.minimumGainDb) << figures();
    EXPECT_GE(on.signalSnrDb - off.signalSnrDb, c.minimumSignalGainDb) << figures();
    EXPECT_NEAR(on.levelDb, 0.0, 1.0) << figures();
}

INSTANTIATE_TEST_SUITE_P(
    RealRecordings, NoiseReductionOnRecordings,
    // The keyed LF carriers fill a few bins of the pass band, in USB as a tone and in AM
    // as the detected keying. The DCF77 carrier lies at 0 Hz, where the input's DC
    // removal would take it: it is moved to 800 Hz. Its AM case is at 10 dB: most of its
    // detected output is not the keying but a broad murmur 100..700 Hz from the carrier
    // that the recording holds, which at 0 dB is as weak per bin as the added noise and
    // loses its share of level, as it would to any gain that reduces noise.
    // Two cases fall short of 6 dB over all segments, as even a gain that knows the clean
    // signal would (the Wiener gain of the clean output's own short-time spectrum against
    // the noise's, with medium's -16 dB floor, gains 1.1 and 4.7 dB there):
    //  - the time-code keying in AM comes out as short pulses at its edges: 90 % of the
    //    segments lie more than 35 dB below the strongest, and with or without the noise
    //    reduction their SNR is far below the -10 dB clamp;
    //  - the HFDL burst fills the whole 300..2700 Hz pass band for 2.4 s (at 10 dB no
    //    per-bin gain adds much there), then only the recording's own background remains,
    //    up to 10 dB below the added noise.
    ::testing::Values(RecordingCase{"kiwi_timecode_test_48000Hz_iq.wav", kModeUsb, 0.0, 0.0},
                      RecordingCase{"kiwi_timecode_test_48000Hz_iq.wav", kModeUsb, 0.0, 10.0},
                      RecordingCase{"kiwi_timecode_test_48000Hz_iq.wav", kModeAm, 0.0, 0.0, 0.5, 6.0},
                      RecordingCase{"kiwi_hfdl_cf13270kHz_48000Hz_iq.wav", kModeUsb, 0.0, 10.0, 3.0, 1.5},
                      RecordingCase{"tdoa_dcf77_20200813T065220Z_77500_pa0rdt_48000Hz_iq.wav", kModeUsb, 800.0, 0.0},
                      RecordingCase{"tdoa_dcf77_20200813T065220Z_77500_pa0rdt_48000Hz_iq.wav", kModeAm, 800.0, 10.0}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// A steady SSB tone (1200 Hz above the carrier) in white noise, as the simulated
// receiver gives it, at 48000 Hz.
std::vector<int16_t> toneInNoise(std::size_t frames, double toneAmplitude, double noiseSigma) {
    std::mt19937 random(5);
    std::normal_distribution<double> gauss(0.0, noiseSigma);
    std::vector<int16_t> out(2 * frames);
    for (std::size_t n = 0; n < frames; ++n) {
        const double phase = 2.0 * kPi * 1200.0 * n / 48000.0;
        out[2 * n] = static_cast<int16_t>(std::lround(toneAmplitude * std::cos(phase) + gauss(random)));
        out[2 * n + 1] = static_cast<int16_t>(std::lround(toneAmplitude * std::sin(phase) + gauss(random)));
    }
    return out;
}

TEST(NoiseReductionTest, SwitchedOffOrInAModeItIsNotForTheOutputIsBitIdentical) {
    const auto input = toneInNoise(40 * 2048, 300.0, 200.0);
    struct Case {
        int mode;
        NoiseSetting nr;
    };
    for (const Case& c : {Case{kModeUsb, {false, 1.0}}, Case{kModeAm, {false, 0.0}},
                          Case{kModeFm, {true, 1.0}}, Case{kModeDrm, {true, 1.0}}}) {
        const auto untouched = play(input, 48000, c.mode, {});
        const auto result = play(input, 48000, c.mode, c.nr);
        ASSERT_EQ(result.size(), untouched.size());
        EXPECT_TRUE(std::equal(result.begin(), result.end(), untouched.begin())) << "mode " << c.mode;
    }
    // On, it does change the output (the comparison above could not pass by accident).
    EXPECT_NE(play(input, 48000, kModeUsb, {true, 0.5}), play(input, 48000, kModeUsb, {}));
}

// The AM time-code recording in AM, tuned 6 kHz above its carrier (onto the band's noise,
// where the noise reduction has most to remove), AGC off, with the noise reduction on from
// buffer `onFrom` up to (not including) buffer `offFrom`; the output's peak from buffer
// `from` up to and including buffer `to` + 1 (the output DC removal's transient ends
// within the buffer after `to`).
double switchPeak(const WavData& wav, int onFrom, int offFrom, int from, int to) {
    test::useSettings(wav.rate, kModeAm);
    test::ReceiveRig rig;
    WavSource source(wav);
    rig.chain->ports().player = &source;
    rig.tune(10006000, 10000000);
    const std::vector<int16_t> silence(2 * test::kFrames, 0);
    for (int b = 0; b < to + 2 && source.isPlaying(); ++b) {
        rig.receiver.setNoiseReduction(b >= onFrom && b < offFrom);
        rig.process(silence);
    }
    const std::vector<double>& out = rig.right.values;
    EXPECT_GE(out.size(), std::size_t(to + 2) * test::kFrames);
    double peak = 0.0;
    for (std::size_t n = std::size_t(from) * test::kFrames; n < out.size(); ++n) peak = std::max(peak, std::abs(out[n]));
    return peak;
}

// Switched off (or on), the noise reduction fades along the buffer where the switch is
// heard: no burst from the switch to the buffer after that one louder than the same
// buffers never on plus the same buffers always on. (Switched in one step, the gain's jump at the overlap-add's junction was a step of
// the AM envelope's mean, which the output DC removal made a click of: 30 and 43 against
// 0.85 + 4.5 here.)
TEST(NoiseReductionTest, SwitchingOffOrOnMakesNoClick) {
    const WavData wav = loadRecording("tdoa_dcf77_20200813T065220Z_77500_pa0rdt_48000Hz_iq.wav");
    ASSERT_FALSE(wav.frames.empty()) << "tests/data/real holds the DCF77 recording";
    constexpr int kNever = 1 << 30;
    // Heard 8.7 and 23.5 s in: the estimate has settled, and the noise reduction alone
    // makes no burst there (elsewhere in this noise it does: a bin's gain that rises at once
    // is a step at the junction too).
    for (const int heard : {200, 550}) {
        for (const bool on : {false, true}) {
            const int at = heard - (on ? ReceiveChain::kNoiseReductionSettleBuffers : 1);
            const double neverOn = switchPeak(wav, kNever, kNever, at, heard);
            const double alwaysOn = switchPeak(wav, 0, kNever, at, heard);
            const double switched = on ? switchPeak(wav, at, kNever, at, heard) : switchPeak(wav, 0, at, at, heard);
            std::printf("switched %s at buffer %d, heard from %d: never on %.3g, always on %.3g, switched %.3g\n",
                        on ? "on" : "off", at, heard, neverOn, alwaysOn, switched);
            EXPECT_LE(switched, neverOn + alwaysOn) << (on ? "switched on" : "switched off") << " at buffer " << at;
        }
    }
}

// Pumping: the tone's level, measured per 1024 values, varies no more than without the
// noise reduction (where only the noise in the tone's own bins moves it). Musical noise:
// isolated bursts in the residual noise show as spectral peaks far above its median; for
// Gaussian noise the 99.5th percentile of the per-bin power lies 8.8 dB above the median,
// musical noise puts it 20 dB and more above.
double levelSpreadDb(const std::vector<double>& out, std::size_t from) {
    std::vector<double> levels;
    for (std::size_t at = from; at + 1024 <= out.size(); at += 1024) {
        double c = 0.0, s = 0.0;
        for (std::size_t n = 0; n < 1024; ++n) {
            const double w = 2.0 * kPi * 1200.0 * (at + n) / 48000.0;
            c += out[at + n] * std::cos(w);
            s += out[at + n] * std::sin(w);
        }
        levels.push_back(20.0 * std::log10(std::hypot(c, s)));
    }
    double mean = 0.0, square = 0.0;
    for (double l : levels) mean += l / levels.size();
    for (double l : levels) square += (l - mean) * (l - mean) / levels.size();
    return std::sqrt(square);
}

TEST(NoiseReductionTest, ToneInNoiseNeitherPumpsNorLeavesMusicalNoise) {
    constexpr std::size_t kFramesIn = 200 * 2048;  // 8.5 s
    const auto input = toneInNoise(kFramesIn, 200.0, 300.0);
    const auto out = play(input, 48000, kModeUsb, {true, 0.5});
    const std::size_t from = 100 * 2048;  // after the estimate has settled
    EXPECT_LT(levelSpreadDb(out, from), levelSpreadDb(play(input, 48000, kModeUsb, {}), from) + 0.2);

    // Residual noise between 1500 and 2600 Hz, per 1024 values (Hann window, 47 Hz bins).
    std::vector<double> powers;
    for (std::size_t at = from; at + 1024 <= out.size(); at += 1024) {
        std::vector<ComplexD> block(1024);
        for (std::size_t n = 0; n < 1024; ++n)
            block[n] = {out[at + n] * (0.5 - 0.5 * std::cos(2.0 * kPi * n / 1024)), 0.0};
        fft(5, 0, block.data());
        for (int bin = 1500 * 1024 / 48000; bin <= 2600 * 1024 / 48000; ++bin)
            powers.push_back(block[bin].re * block[bin].re + block[bin].im * block[bin].im);
    }
    std::sort(powers.begin(), powers.end());
    const double median = powers[powers.size() / 2];
    const double high = powers[powers.size() * 995 / 1000];
    EXPECT_LT(10.0 * std::log10(high / median), 12.0);
}

} // namespace
} // namespace kv
