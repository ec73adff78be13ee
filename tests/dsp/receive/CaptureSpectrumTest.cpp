// A chain that goes on from the capture's shared transform (as every web listener's does)
// hears exactly what a chain that makes the transform itself hears.

#include <gtest/gtest.h>

#include <vector>

#include "dsp/Modes.h"
#include "dsp/receive/CaptureSpectrum.h"
#include "sim/SimulatedQ210.h"
#include "sim/StationTable.h"
#include "tests/dsp/receive/ReceiveFixture.h"

namespace kv {
namespace {

// Runs two receive rigs side by side over the same simulated capture and compares their output.
// One rig takes the raw frames and does all its own work; the other is handed bins that a separate
// transform made from those frames. Both get the same settings, tuning and noise reduction switch
// in each case, so a difference can come only from the path taken.
constexpr int kRate = 48000;
constexpr int kBuffers = 40;

struct Case {
    const char* name;
    int mode;
    int32_t iqSampleDelay;
    double iqGain, iqPhaseDeg;
    bool autoIq, noiseReduction;
};

TEST(CaptureSpectrumTest, ChainFromTheSharedTransformMatchesItsOwnBitForBit) {
    const Case cases[] = {
        {"USB", kModeUsb, 0, 1.0, 0.0, false, false},
        {"LSB, corrected input, noise reduction", kModeLsb, 1, 1.02, -1.5, false, true},
        {"AM, delay of Q", kModeAm, -1, 0.98, 2.0, false, false},
        {"FM, automatic I/Q balance", kModeFm, 0, 1.0, 0.0, true, false},
        {"C-QAM, automatic I/Q balance", kModeCquam, 1, 1.01, 0.5, true, false},
        {"AMs", kModeAmSync, 0, 1.0, 0.0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::useSettings(kRate, c.mode);
        settings.iqSampleDelay = c.iqSampleDelay;
        settings.iqGain = c.iqGain;
        settings.iqPhaseDeg = c.iqPhaseDeg;
        settings.autoIqBalance = c.autoIq ? 1 : 0;
        settings.agcMode = 1;
        test::ReceiveRig own, fed;
        own.receiver.setNoiseReduction(c.noiseReduction);
        fed.receiver.setNoiseReduction(c.noiseReduction);
        fed.chain->setDisplaySkip(true);
        const auto centre = static_cast<int32_t>(sim::SimulatedQ210::kPowerOnLoHz);
        // Lives through all buffers of a case, because a delay of one sample needs a value from
        // the buffer before.
        CaptureSpectrum shared;
        // Must carry the same three values as the settings above, or the two rigs would hear
        // different input.
        const IqCorrection correction{c.iqSampleDelay, c.iqGain, c.iqPhaseDeg};

        sim::SimulatedQ210 rx(kRate, sim::stationTable());
        std::vector<int16_t> frames(2 * test::kFrames);
        for (int i = 0; i < kBuffers; ++i) {
            // Buffers 0 to 19 are tuned to 7000000 and 20 to 39 to 6990000, with the centre
            // unchanged.
            const int32_t tuned = i < kBuffers / 2 ? 7000000 : 6990000;  // a retune half way
            own.tune(tuned, centre);
            fed.tune(tuned, centre);
            rx.capture(frames.data(), test::kFrames);
            own.process(frames);
            shared.transform(frames.data(), correction);
            // The parameters go out ahead of the bins, so that a retune takes effect in the same
            // buffer on both rigs.
            fed.chain->publishParams(fed.receiver.params());
            fed.chain->ProcessSpectrum(shared.bins);
        }
        ASSERT_EQ(own.right.values.size(), static_cast<std::size_t>(kBuffers * test::kFrames));
        double energy = 0;
        for (const double v : own.right.values) energy += v * v;
        // Two silent outputs would also compare equal.
        EXPECT_GT(energy, 1.0);  // something was heard
        EXPECT_TRUE(own.left.values == fed.left.values);
        EXPECT_TRUE(own.right.values == fed.right.values);
        EXPECT_EQ(own.chain->gainControl.gain, fed.chain->gainControl.gain);
    }
}

} // namespace
} // namespace kv
