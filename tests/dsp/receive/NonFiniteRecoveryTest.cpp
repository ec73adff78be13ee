// A value that is not a finite number anywhere in the receive state (a damaged setting, a
// fault upstream) costs at most a few buffers of silence: the chain starts its state
// again from rest instead of carrying the value from buffer to buffer for good.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "dsp/Modes.h"
#include "tests/dsp/receive/ReceiveFixture.h"

namespace kv {
namespace {

using test::ReceiveRig;

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A 1 kHz tone above the centre: in the USB pass band when tuned to the centre.
std::vector<int16_t> toneFrames(int start) {
    std::vector<int16_t> f(2 * test::kFrames);
    const double w = 2.0 * 3.141592653589793 * 1000.0 / 48000.0;
    for (int n = 0; n < test::kFrames; ++n) {
        f[2 * n] = static_cast<int16_t>(3000.0 * std::cos(w * (start + n)));
        f[2 * n + 1] = static_cast<int16_t>(-3000.0 * std::sin(w * (start + n)));
    }
    return f;
}

// Root mean square of the last block on the right queue; NaN when any value is not finite.
double lastBlockLevel(const test::RecordingQueue& q) {
    if (q.values.size() < static_cast<std::size_t>(test::kFrames)) return 0.0;
    double sum = 0.0;
    for (std::size_t i = q.values.size() - test::kFrames; i < q.values.size(); ++i) {
        if (!std::isfinite(q.values[i])) return kNan;
        sum += q.values[i] * q.values[i];
    }
    return std::sqrt(sum / test::kFrames);
}

TEST(NonFiniteRecoveryTest, APoisonedStateRecoversWithinAFewBuffers) {
    struct Case {
        const char* name;
        int mode;
        bool autoIq;
        void (*poison)(ReceiveChain&);
    };
    const Case cases[] = {
        {"DC estimate", kModeUsb, false, [](ReceiveChain& c) { c.dcI = kNan; }},
        {"one-sample delay", kModeUsb, false, [](ReceiveChain& c) { c.previousInput = kInf; }},
        {"overlap tail", kModeUsb, false, [](ReceiveChain& c) { c.overlapTail[700].re = kNan; }},
        {"AGC gain", kModeUsb, false, [](ReceiveChain& c) { c.gainControl.gain = kInf; }},
        {"carrier phase", kModeAmSync, false, [](ReceiveChain& c) { c.demodulator.phase = kNan; }},
        {"C-QUAM carrier loop", kModeCquam, false, [](ReceiveChain& c) { c.demodulator.cquamStep = kNan; }},
        {"image correction", kModeUsb, true, [](ReceiveChain& c) { c.imageCorrection->c1[40] = {kNan, kNan}; }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        test::useSettings(48000, k.mode);
        settings.agcMode = 0;
        settings.iqSampleDelay = 1;
        settings.autoIqBalance = k.autoIq ? 1 : 0;
        ReceiveRig rig;
        rig.tune(7000000, 7000000);
        int at = 0;
        for (int i = 0; i < 6; ++i, at += test::kFrames) rig.process(toneFrames(at));
        const double healthy = lastBlockLevel(rig.right);
        ASSERT_GT(healthy, 10.0);

        k.poison(*rig.chain);
        for (int i = 0; i < 4; ++i, at += test::kFrames) rig.process(toneFrames(at));
        for (double v : rig.right.values) ASSERT_TRUE(std::isfinite(v)) << "a value reached the output queue";
        EXPECT_GT(lastBlockLevel(rig.right), healthy / 4) << "still silent four buffers later";
    }
}

TEST(NonFiniteRecoveryTest, ANonFiniteCorrectionSettingCorrectsNothing) {
    const double gains[][2] = {{kNan, 0.0}, {kInf, 0.0}, {1.0, kNan}, {1.0, -kInf}};
    for (const auto& g : gains) {
        SCOPED_TRACE(testing::Message() << "gain " << g[0] << ", phase " << g[1]);
        test::useSettings(48000, kModeUsb);
        settings.iqGain = g[0];
        settings.iqPhaseDeg = g[1];
        ReceiveRig rig;
        rig.tune(7000000, 7000000);
        for (int i = 0; i < 6; ++i) rig.process(toneFrames(i * test::kFrames));
        EXPECT_GT(lastBlockLevel(rig.right), 10.0);
        EXPECT_EQ(rig.chain->stateResets(), 0u);
    }
}

} // namespace
} // namespace kv
