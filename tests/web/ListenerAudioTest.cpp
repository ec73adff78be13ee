// The waterfall's orientation (a tone above the centre lands right of it, in both kinds of
// input) and the listener's audio rate: a tone in the pass band comes through the
// decimation whole, one above the new rate's half is gone rather than folded down.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "dsp/BlockSize.h"
#include "dsp/Modes.h"
#include "web/ListenerRadio.h"
#include "web/WaterfallRows.h"

namespace kv::web {
namespace {

constexpr int kRate = 48000;

// Buffer `b` of a tone `toneHz` from the centre, as the receiver delivers it (its Q
// negated, no I/Q error).
void receiverTone(double toneHz, int b, std::vector<int16_t>& frames) {
    for (int n = 0; n < kBlockSize; ++n) {
        const double phase = 2 * std::numbers::pi * toneHz * (b * kBlockSize + n) / kRate;
        frames[2 * n] = static_cast<int16_t>(std::lround(8000 * std::cos(phase)));
        frames[2 * n + 1] = static_cast<int16_t>(std::lround(-8000 * std::sin(phase)));
    }
}

TEST(WaterfallRows, AToneAboveTheCentreLandsAtItsFrequency) {
    struct Case {
        int inputMode;
        double toneHz;  // from the centre
    };
    for (const Case c : {Case{0, 6000}, Case{0, -9000}, Case{1, 6000}, Case{1, 15000}}) {
        SCOPED_TRACE(c.inputMode);
        SCOPED_TRACE(c.toneHz);
        std::vector<int16_t> frames(2 * kBlockSize);
        WaterfallRows rows;
        bool made = false;
        for (int b = 0; b < 6; ++b) {
            receiverTone(c.toneHz, b, frames);
            made = rows.add(frames.data(), kRate, c.inputMode, IqCorrection{}) || made;
        }
        ASSERT_TRUE(made);
        const int width = 480;
        std::vector<uint8_t> levels;
        rows.row(width, levels);
        const int x = static_cast<int>(std::max_element(levels.begin(), levels.end()) - levels.begin());
        const double binHz = WaterfallRows::spanHz(kRate, c.inputMode) / width;
        const double hz = WaterfallRows::firstHz(0, kRate, c.inputMode) + (x + 0.5) * binHz;
        EXPECT_NEAR(hz, c.toneHz, binHz);
        EXPECT_GT(levels[x], 200);  // -26 dBFS: 8000 of 32768
    }
}

// In the real input modes the row is the band above the centre of the corrected pair, as
// the panel shows it: a station below the centre is not folded or mirrored onto the band.
TEST(WaterfallRows, ARealInputShowsNoStationFromBelowTheCentre) {
    std::vector<int16_t> frames(2 * kBlockSize);
    WaterfallRows rows;
    for (int b = 0; b < 6; ++b) {
        receiverTone(-9000, b, frames);
        rows.add(frames.data(), kRate, 1, IqCorrection{});
    }
    std::vector<uint8_t> levels;
    rows.row(480, levels);
    EXPECT_LT(*std::max_element(levels.begin(), levels.end()), 120);  // below -69 dBFS
}

TEST(ListenerAudio, RatesByModeAndTheDecimationsPassBand) {
    EXPECT_EQ(audioRateFor(kModeUsb, 48000).hz, 12000);
    EXPECT_EQ(audioRateFor(kModeFm, 48000).hz, 24000);
    EXPECT_EQ(audioRateFor(kModeCquam, 96000).hz, 24000);
    EXPECT_TRUE(audioRateFor(kModeAm, 192000).opus);
    EXPECT_FALSE(audioRateFor(kModeUsb, 44100).opus);  // 11025 Hz: sent as PCM

    const auto rmsThrough = [](double toneHz) {
        Decimator d;
        d.setFactor(4);
        std::vector<double> in(kBlockSize);
        std::vector<float> out;
        for (int b = 0; b < 8; ++b) {
            for (int n = 0; n < kBlockSize; ++n)
                in[n] = 16384 * std::sin(2 * std::numbers::pi * toneHz * (b * kBlockSize + n) / kRate);
            d.run(in.data(), kBlockSize, out);
        }
        EXPECT_EQ(out.size(), std::size_t{8 * kBlockSize / 4});  // one output for every four inputs
        double sum = 0;
        for (std::size_t i = out.size() / 2; i < out.size(); ++i) sum += out[i] * out[i];
        return std::sqrt(sum / static_cast<double>(out.size() - out.size() / 2));
    };
    EXPECT_NEAR(rmsThrough(1000), 0.5 / std::sqrt(2.0), 0.01);
    EXPECT_LT(rmsThrough(9000), 0.005);  // would fold to 3000 Hz
}

} // namespace
} // namespace kv::web
