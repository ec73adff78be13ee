// Real off-air recordings played through the receive chain from the recorded-file path,
// with the AGC off.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "dsp/Modes.h"
#include "tests/dsp/receive/ReceiveFixture.h"
#include "tests/dsp/receive/ToneMeter.h"

namespace kv {
namespace {

// A 16-bit stereo PCM WAV file in memory (a small reader of our own for the tests).
struct WavData {
    int rate = 0;
    std::vector<int16_t> frames;  // interleaved L, R
};

bool readWav(const std::string& path, WavData& wav) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
        return false;
    auto u16 = [&](std::size_t at) { uint16_t v; std::memcpy(&v, &bytes[at], 2); return v; };
    auto u32 = [&](std::size_t at) { uint32_t v; std::memcpy(&v, &bytes[at], 4); return v; };
    bool formatOk = false;
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const uint32_t size = u32(at + 4);
        const std::size_t body = at + 8;
        if (std::memcmp(&bytes[at], "fmt ", 4) == 0 && size >= 16) {
            formatOk = u16(body) == 1 && u16(body + 2) == 2 && u16(body + 14) == 16;
            wav.rate = static_cast<int>(u32(body + 4));
        } else if (std::memcmp(&bytes[at], "data", 4) == 0 && formatOk) {
            const std::size_t n = std::min<std::size_t>(size, bytes.size() - body) / 2;
            const std::size_t old = wav.frames.size();
            wav.frames.resize(old + n);
            std::memcpy(wav.frames.data() + old, &bytes[body], n * 2);
        }
        at = body + size + (size & 1);
    }
    return formatOk && !wav.frames.empty();
}

class WavSource : public IqFileSource {
public:
    explicit WavSource(const WavData& wav) : wav_(wav) {}
    bool isPlaying() const override { return position_ * 2 < wav_.frames.size(); }
    int readFrames(int16_t* stereo, int frames) override {
        const std::size_t left = wav_.frames.size() / 2 - position_;
        const int n = static_cast<int>(std::min<std::size_t>(left, frames));
        std::memcpy(stereo, wav_.frames.data() + 2 * position_, n * 4);
        position_ += n;
        return n;
    }
    void blockPlayed() override { ++blocks; }
    int blocks = 0;

private:
    const WavData& wav_;
    std::size_t position_ = 0;
};

// A recording of the shared data folder outside the repository: empty when it is absent.
WavData loadOrSkip(const char* name) {
    WavData wav;
    readWav(std::string(KV_SHARED_DATA_DIR) + "/real/" + name, wav);
    return wav;
}

// A recording kept in the repository, tests/data/real.
WavData repositoryRecording(const char* name) {
    WavData wav;
    readWav(std::string(KV_SOURCE_DIR) + "/tests/data/real/" + name, wav);
    return wav;
}

// Plays the whole file through the chain in `mode`, tuned to its centre; returns the
// demodulated output (right queue).
std::vector<double> play(const WavData& wav, int mode, int32_t centreHz) {
    test::useSettings(wav.rate, mode);
    test::ReceiveRig rig;
    WavSource source(wav);
    rig.chain->ports().player = &source;
    rig.tune(centreHz, centreHz);
    const std::vector<int16_t> silence(2 * test::kFrames, 0);  // the live input is ignored
    while (source.isPlaying()) rig.process(silence);
    EXPECT_EQ(source.blocks, static_cast<int>((wav.frames.size() / 2 + 2047) / 2048));
    return rig.right.values;
}

// The carrier drops of a keyed tone in the demodulated output: where its envelope (in
// 5.3 ms windows) falls below half the keyed-up level, and for how long. Gaps shorter
// than 30 ms inside a drop (noise) do not end it. Times in seconds of the input: the
// chain delays by 1024 samples (the filter's centre tap).
struct Drop {
    double start, width;
};

std::vector<Drop> findDrops(const std::vector<double>& out, int rate) {
    const int window = 256, delay = 1024;
    std::vector<double> level;
    for (std::size_t at = 0; at + window <= out.size(); at += window)
        level.push_back(std::sqrt(test::energy(out, at, window) / window));
    std::vector<double> sorted(level);
    std::sort(sorted.begin(), sorted.end());
    const double threshold = 0.5 * sorted[sorted.size() * 3 / 4];
    const std::size_t bridge = static_cast<std::size_t>(0.03 * rate / window);

    std::vector<Drop> drops;
    for (std::size_t i = 1; i < level.size();) {
        if (!(level[i] < threshold && level[i - 1] >= threshold)) {
            ++i;
            continue;
        }
        std::size_t end = i;  // one past the last low window
        for (std::size_t j = i; j < level.size() && j < end + bridge; ++j)
            if (level[j] < threshold) end = j + 1;
        if (end >= level.size()) break;  // cut off by the end of the file
        drops.push_back({(double(i * window) - delay) / rate, double((end - i) * window) / rate});
        i = end;
    }
    return drops;
}

void expectDrops(const std::vector<Drop>& drops, const std::vector<Drop>& expected, int rate) {
    const double oneBuffer = 2048.0 / rate;
    ASSERT_EQ(drops.size(), expected.size());
    for (std::size_t k = 0; k < drops.size(); ++k) {
        EXPECT_NEAR(drops[k].start, expected[k].start, oneBuffer) << k;
        EXPECT_NEAR(drops[k].width, expected[k].width, oneBuffer) << k;
    }
}

TEST(RealSignalTest, HfdlBurstIsInTheUpperSideband) {
    const WavData wav = loadOrSkip("kiwi_hfdl_cf13270kHz_48000Hz_iq.wav");
    if (wav.frames.empty()) GTEST_SKIP() << "shared data folder with the HFDL recording not found";
    ASSERT_EQ(wav.rate, 48000);
    const auto usb = play(wav, kModeUsb, 13270000);
    const auto lsb = play(wav, kModeLsb, 13270000);
    // The burst fills the first 2.4 s: compare buffers 2 .. 50 (0.09 .. 2.1 s).
    const double eUsb = test::energy(usb, 2 * 2048, 48 * 2048);
    const double eLsb = test::energy(lsb, 2 * 2048, 48 * 2048);
    EXPECT_GT(10.0 * std::log10(eUsb / eLsb), 20.0);
}

TEST(RealSignalTest, TimeSignalToneShowsTheCarrierDropsOncePerSecond) {
    const WavData wav = loadOrSkip("kiwi_timecode_test_48000Hz_iq.wav");
    if (wav.frames.empty()) GTEST_SKIP() << "shared data folder with the time-signal recording not found";
    ASSERT_EQ(wav.rate, 48000);
    const auto out = play(wav, kModeUsb, 68000000 / 1000);  // any centre: tuned = centre

    // The carrier 499.9 Hz above the centre becomes a 500 Hz tone.
    const double tone = test::toneAmplitude(out, 4096, 48000, 499.9, 48000);
    EXPECT_GT(tone, 10.0 * test::toneAmplitude(out, 4096, 48000, 1500.0, 48000));

    const double widths[] = {0.3, 0.3, 0.1, 0.3, 0.2, 0.2, 0.2, 0.1, 0.0, 0.1, 0.1,
                             0.2, 0.4, 0.4, 0.1, 0.3, 0.1, 0.4, 0.1, 0.1, 0.3, 0.3};
    std::vector<Drop> expected;
    for (int k = 0; k < 22; ++k)
        if (widths[k] > 0) expected.push_back({0.42 + k, widths[k]});  // none at 8.42 s
    expectDrops(findDrops(out, wav.rate), expected, wav.rate);
}

TEST(RealSignalTest, DcfCarrierShiftedOffZeroGivesItsSecondMarks) {
    // The DCF77 carrier sits exactly at 0 Hz, where the input DC removal takes it away;
    // moved up by 800 Hz it survives and keys once per second (0.1 or 0.2 s low).
    WavData wav = repositoryRecording("tdoa_dcf77_20200813T065220Z_77500_pa0rdt_48000Hz_iq.wav");
    ASSERT_FALSE(wav.frames.empty()) << "tests/data/real holds the DCF77 recording";
    const double w = 2.0 * std::numbers::pi * 800.0 / wav.rate;
    for (std::size_t n = 0; n < wav.frames.size() / 2; ++n) {
        const double i = wav.frames[2 * n], q = wav.frames[2 * n + 1];
        const double c = std::cos(w * n), s = std::sin(w * n);
        wav.frames[2 * n] = static_cast<int16_t>(std::lround(i * c - q * s));
        wav.frames[2 * n + 1] = static_cast<int16_t>(std::lround(i * s + q * c));
    }
    const auto out = play(wav, kModeUsb, 77500000 / 1000);
    // Seconds 21 .. 50 of the minute, at 0.42 .. 29.42 s.
    const double widths[] = {0.2, 0.2, 0.1, 0.1, 0.2, 0.1, 0.2, 0.1, 0.1, 0.1, 0.1, 0.2, 0.1, 0.1, 0.2,
                             0.2, 0.2, 0.1, 0.1, 0.2, 0.1, 0.1, 0.1, 0.2, 0.1, 0.1, 0.1, 0.2, 0.1, 0.1};
    std::vector<Drop> expected;
    for (int k = 0; k < 30; ++k) expected.push_back({0.42 + k, widths[k]});
    expectDrops(findDrops(out, wav.rate), expected, wav.rate);
}

} // namespace
} // namespace kv
