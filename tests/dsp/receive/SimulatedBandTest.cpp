// The receive chain on the simulated receiver's band: the stations' known content comes
// out of the demodulators.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "dsp/Modes.h"
#include "link/protocol/LinkQueues.h"
#include "sim/ReceiverState.h"
#include "sim/SimulatedQ210.h"
#include "tests/dsp/receive/ReceiveFixture.h"
#include "tests/dsp/receive/ToneMeter.h"

namespace kv {
namespace {

constexpr int kRate = 48000;

// The centre frequency the program computes for an oscillator, with the reference trim
// that matches the simulated receiver's reference error.
int32_t correctedCentre(double loHz) {
    return static_cast<int32_t>(loHz * (48000000.0 + sim::kReferenceErrorHz) / 48000000.0);
}

class SimulatedBandTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::useSettings(kRate, kModeAm);
        settings.iqSampleDelay = 1;
        settings.iqGain = sim::kIqGainCorrection;
        settings.iqPhaseDeg = sim::kIqPhaseCorrectionDeg;
    }

    // Sends the receiver a new oscillator frequency through its control input.
    void setOscillator(sim::SimulatedQ210& rx, double loHz) {
        LinkQueues link(kRate);
        const uint64_t word = sim::tuningWordFor(loHz);
        std::vector<uint8_t> payload = {',', 'F', 1};
        for (int i = 0; i < 6; ++i) payload.push_back(static_cast<uint8_t>(word >> (8 * i)));
        payload.push_back(0);
        ASSERT_TRUE(link.queueFrame(payload));
        std::array<int16_t, 2 * kLinkBlockFrames> block{};
        for (int i = 0; i < 4; ++i) {
            link.modulateBlock(block, 0);
            rx.play(block.data(), kLinkBlockFrames);
        }
        ASSERT_EQ(rx.state().tuningWord, word);
    }

    // Runs `buffers` captured buffers through the chain.
    void run(sim::SimulatedQ210& rx, test::ReceiveRig& rig, int buffers) {
        std::vector<int16_t> frames(2 * test::kFrames);
        for (int i = 0; i < buffers; ++i) {
            rx.capture(frames.data(), test::kFrames);
            rig.process(frames);
        }
    }
};

TEST_F(SimulatedBandTest, AmStationCarriesItsThousandHertzTone) {
    sim::SimulatedQ210 rx(kRate);
    setOscillator(rx, 7265000.0);
    test::ReceiveRig rig;
    rig.tune(7255000, correctedCentre(7265000.0));
    run(rx, rig, 24);
    const auto& out = rig.right.values;
    const std::size_t from = out.size() - 8 * 2048, n = 8 * 2048;
    const double tone = test::toneAmplitude(out, from, n, 1000.0, kRate);
    EXPECT_GT(tone, 100.0);
    for (double other : {500.0, 1500.0, 2000.0, 3000.0})
        EXPECT_GT(tone, 30.0 * test::toneAmplitude(out, from, n, other, kRate)) << other;
}

TEST_F(SimulatedBandTest, SidebandModesSuppressTheStationOnTheWrongSide) {
    struct Case {
        int32_t tunedHz;
        double toneHz;
        int mode;      // the right sideband
        int opposite;  // the wrong one
    };
    const Case cases[] = {{7000000, 1200.0, kModeUsb, kModeLsb},
                          {6990000, 800.0, kModeLsb, kModeUsb}};
    for (const Case& c : cases) {
        double level[2] = {};
        for (int k = 0; k < 2; ++k) {
            settings.mode = k == 0 ? c.mode : c.opposite;
            sim::SimulatedQ210 rx(kRate);  // powers up on the default oscillator
            test::ReceiveRig rig;
            rig.tune(c.tunedHz, correctedCentre(sim::SimulatedQ210::kPowerOnLoHz));
            run(rx, rig, 16);
            const auto& out = rig.right.values;
            level[k] = test::toneAmplitude(out, out.size() - 8 * 2048, 8 * 2048, c.toneHz, kRate);
        }
        EXPECT_GT(level[0], 100.0) << c.tunedHz;
        EXPECT_GT(level[0], 100.0 * level[1]) << c.tunedHz;  // at least 40 dB
    }
}

TEST_F(SimulatedBandTest, CquamPutsLeftAndRightTonesOnTheirOwnChannels) {
    // The oscillator 10 kHz below the station: a carrier near 0 Hz would be taken away
    // by the input DC removal.
    settings.mode = kModeCquam;
    sim::SimulatedQ210 rx(kRate);
    setOscillator(rx, 7255000.0);
    test::ReceiveRig rig;
    rig.tune(7265000, correctedCentre(7255000.0));
    run(rx, rig, 48);  // the carrier loop and the stereo correction settle first
    const auto& left = rig.left.values;
    const auto& right = rig.right.values;
    const std::size_t from = left.size() - 8 * 2048, n = 8 * 2048;
    const double leftOnLeft = test::toneAmplitude(left, from, n, 500.0, kRate);
    const double rightOnLeft = test::toneAmplitude(left, from, n, 1500.0, kRate);
    const double rightOnRight = test::toneAmplitude(right, from, n, 1500.0, kRate);
    const double leftOnRight = test::toneAmplitude(right, from, n, 500.0, kRate);
    EXPECT_GT(leftOnLeft, 50.0);
    EXPECT_GT(rightOnRight, 50.0);
    EXPECT_GT(leftOnLeft, 10.0 * rightOnLeft);   // 20 dB separation
    EXPECT_GT(rightOnRight, 10.0 * leftOnRight);
}

} // namespace
} // namespace kv
