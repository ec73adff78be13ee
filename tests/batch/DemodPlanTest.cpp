// The batch tool's set-up through its receiver object: the command line's values meet the
// receiver's rules, so what the panel would not tune, the tool refuses by name instead of
// writing a recording of nothing.

#include <gtest/gtest.h>

#include <string>

#include "batch/DemodJob.h"
#include "dsp/Modes.h"
#include "receiver/Receiver.h"

namespace kv::batch {
namespace {

TEST(DemodPlan, TheReceiverRefusesWhatThePanelWouldNotTune) {
    struct Case {
        const char* what;
        DemodOptions options;
        bool accepted;
        const char* rule;  // part of the refusal
    };
    auto with = [](auto set) {
        DemodOptions o;
        set(o);
        return o;
    };
    const Case cases[] = {
        {"offset inside the band", with([](DemodOptions& o) { o.offsetHz = 23000; }), true, ""},
        {"offset beyond half the rate", with([](DemodOptions& o) { o.offsetHz = 30000; }), false, "received band"},
        {"tuned below the band", with([](DemodOptions& o) { o.tuneHz = 6900000; }), false, "received band"},
        {"upper edge past 24 kHz", with([](DemodOptions& o) { o.highHz = 30000.0; }), false, "24000 Hz"},
        {"DRM at its default", with([](DemodOptions& o) { o.mode = kModeDrm; }), true, ""},
    };
    WavHeader header{};
    header.centerHz = 7000000;
    header.mode = kModeUsb;
    header.sampleRate = 48000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DemodPlan plan;
        std::string error;
        EXPECT_EQ(planFor(c.options, 48000, 48000, &header, plan, error), c.accepted);
        EXPECT_NE(error.find(c.rule), std::string::npos) << error;
        EXPECT_EQ(error.empty(), c.accepted) << error;
    }
}

TEST(DemodPlan, ParametersComeFromTheReceiverBuiltFromTheCommandLine) {
    DemodOptions o;
    o.mode = kModeLsb;
    o.offsetHz = -4000;
    o.agcMode = 2;
    o.noiseBlanker = true;
    o.iqDelay = 1;
    o.iqGain = 1.1;
    DemodPlan plan;
    std::string error;
    ASSERT_TRUE(planFor(o, 44100, 1000, nullptr, plan, error)) << error;
    Receiver r;
    ASSERT_TRUE(setUpReceiver(o, plan, r, error)) << error;
    const auto p = receiverParams(o, plan);
    EXPECT_TRUE(sameParams(*p, r.params()));
    // A recording without a header is centred on 0 Hz: the tuning as recorded, no plan.
    EXPECT_EQ(p->centerHz, 0);
    EXPECT_EQ(p->tunedHz, -4000);
    EXPECT_EQ(p->sampleRate, 44100);
    EXPECT_EQ(p->inputMode, 0);
    EXPECT_EQ(p->mode, kModeLsb);
    EXPECT_EQ(p->agcMode, 2);
    EXPECT_EQ(p->noiseBlanker, 1);
    EXPECT_EQ(p->iqSampleDelay, 1);
    EXPECT_EQ(p->iqGain, 1.1);
}

} // namespace
} // namespace kv::batch
