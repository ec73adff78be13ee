// The noise reduction inside the receive chain: real recordings with white noise added at
// known levels come out cleaner with the signal kept at its level; switched off the chain
// is bit for bit what it was; a steady tone in noise neither pumps nor leaves "musical"
// residual noise.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "dsp/Fft.h"
#include "dsp/Modes.h"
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
    extraValues = {nr.on, nr.strength};
    test::ReceiveRig rig;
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
    double segmentalSnrDb;  // mean over the signal's segments, each clamped to -10..35 dB
    double levelDb;         // how much of the clean signal comes through
};

// Against the clean output `clean`: the segments of 1024 values where the clean signal is
// within 20 dB of its strongest segment count.
Quality measure(const std::vector<double>& clean, const std::vector<double>& out, std::size_t from) {
    constexpr std::size_t kSegment = 1024;
    double strongest = 0.0;
    for (std::size_t at = from; at + kSegment <= clean.size(); at += kSegment)
        strongest = std::max(strongest, energy(clean, at, kSegment));
    double snrSum = 0.0, cross = 0.0, reference = 0.0;
    int segments = 0;
    for (std::size_t at = from; at + kSegment <= clean.size(); at += kSegment) {
        const double e = energy(clean, at, kSegment);
        if (e < strongest * 0.01) continue;
        double error = 0.0;
        for (std::size_t i = at; i < at + kSegment; ++i) {
            error += (out[i] - clean[i]) * (out[i] - clean[i]);
            cross += out[i] * clean[i];
        }
        reference += e;
        snrSum += std::clamp(10.0 * std::log10(e / std::max(error, 1e-30)), -10.0, 35.0);
        ++segments;
    }
    EXPECT_GT(segments, 10);
    return {segments > 0 ? snrSum / segments : 0.0, 20.0 * std::log10(cross / reference)};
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
    double snrDb;  // in the pass band, of the clean output's signal segments
    double minimumGainDb;     // segmental SNR improvement at least
    double levelToleranceDb;  // the signal's level within
};

class NoiseReductionOnRecordings : public ::testing::TestWithParam<RecordingCase> {};

TEST_P(NoiseReductionOnRecordings, ImprovesSegmentalSnrAndKeepsTheSignalLevel) {
    const RecordingCase c = GetParam();
    const WavData wav = loadRecording(c.file);
    if (wav.frames.empty()) GTEST_SKIP() << c.file << " not found in tests/data/real or the shared data folder";
    const std::size_t leadIn = 3 * static_cast<std::size_t>(wav.rate);  // noise alone first

    // The recording at a peak of 1/16 of full scale leaves room for the noise.
    int peak = 1;
    for (int16_t v : wav.frames) peak = std::max(peak, std::abs(int{v}));
    std::vector<int16_t> scaled(wav.frames.size());
    for (std::size_t i = 0; i < scaled.size(); ++i)
        scaled[i] = static_cast<int16_t>(std::lround(wav.frames[i] * 2048.0 / peak));
    std::vector<int16_t> padded(2 * leadIn, 0);
    padded.insert(padded.end(), scaled.begin(), scaled.end());
    const auto clean = play(padded, wav.rate, c.mode, {});

    // The clean signal's power over its segments sets the noise for the wanted SNR.
    double power = 0.0;
    int segments = 0;
    double strongest = 0.0;
    for (std::size_t at = leadIn; at + 1024 <= clean.size(); at += 1024) strongest = std::max(strongest, energy(clean, at, 1024));
    for (std::size_t at = leadIn; at + 1024 <= clean.size(); at += 1024)
        if (energy(clean, at, 1024) >= 0.01 * strongest) { power += energy(clean, at, 1024) / 1024; ++segments; }
    const double sigma = std::sqrt(power / segments / std::pow(10.0, c.snrDb / 10.0)) /
                         noiseGain(wav.rate, c.mode, wav.frames.size() / 2);
    const auto noisy = withNoise(scaled, sigma, leadIn, 22);

    const Quality off = measure(clean, play(noisy, wav.rate, c.mode, {false}), leadIn);
    const Quality on = measure(clean, play(noisy, wav.rate, c.mode, {true, 0.5}), leadIn);
    EXPECT_GE(on.segmentalSnrDb - off.segmentalSnrDb, c.minimumGainDb)
        << "off " << off.segmentalSnrDb << " dB, on " << on.segmentalSnrDb << " dB";
    EXPECT_NEAR(on.levelDb, 0.0, c.levelToleranceDb);
}

INSTANTIATE_TEST_SUITE_P(
    RealRecordings, NoiseReductionOnRecordings,
    // The keyed carrier fills a few bins of the pass band: most of the noise goes (in AM
    // the detected keying loses a little more of its level than the carrier in USB). The
    // HFDL burst fills the whole 300..2700 Hz pass band, where a per-bin gain cannot take
    // much noise without taking signal: it must keep the burst and still gain.
    ::testing::Values(RecordingCase{"kiwi_timecode_test_48000Hz_iq.wav", kModeUsb, 0.0, 6.0, 1.0},
                      RecordingCase{"kiwi_timecode_test_48000Hz_iq.wav", kModeUsb, 10.0, 6.0, 1.0},
                      RecordingCase{"kiwi_timecode_test_48000Hz_iq.wav", kModeAm, 0.0, 6.0, 1.5},
                      RecordingCase{"kiwi_hfdl_cf13270kHz_48000Hz_iq.wav", kModeUsb, 10.0, 1.5, 1.0}),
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
