// The keypad's tuning step: the kHz text read in single precision, the requested centre in
// the lower half of the band below the tuned frequency, the plan entry at or below it, and
// the panel re-tuned from the settings.

#include "dialogs/FrequencyTuning.h"

#include "PanelFixture.h"
#include "link/protocol/TuningPlan.h"
#include "panel/FrontPanel.h"
#include "settings/SettingsRecord.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace kv {
namespace {

// The highest plan entry at or below `hz`, or `hz` itself when none lies within 14999 Hz.
int32_t planEntryAtOrBelow(int32_t hz) {
    const int32_t* end = tuningPlan + kTuningPlanEntries;
    int32_t entry = *(std::upper_bound(tuningPlan, end, hz) - 1);
    return std::abs(hz - entry) <= 14999 ? entry : hz;
}

// The plan entry nearest to `hz` (ties to the higher one), or `hz` itself when none lies
// within 14999 Hz: the oscillator the panel sends when it re-applies a saved centre.
int32_t planEntryNearest(int32_t hz) {
    const int32_t* end = tuningPlan + kTuningPlanEntries;
    const int32_t* above = std::upper_bound(tuningPlan, end, hz);
    int32_t entry = (hz - *(above - 1) < *above - hz) ? *(above - 1) : *above;
    return std::abs(hz - entry) <= 14999 ? entry : hz;
}

TEST(FrequencyText, GivesTheTunedFrequencyInHz) {
    struct Case {
        const char* text;
        std::optional<int32_t> hz;
    };
    for (Case c : {Case{"7050", 7050000}, Case{"7050.5", 7050500}, Case{"29999.999", 29999998},
                   Case{"0.001", 1}, Case{" 15000", 15000000}, Case{"7.", 7000},
                   // No number, or none a frequency can be: the tuning stays as it is.
                   Case{"", std::nullopt}, Case{".", std::nullopt}, Case{"KHZ", std::nullopt},
                   Case{"INF", std::nullopt}, Case{"NAN", std::nullopt}, Case{"1E30", std::nullopt}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(tunedHzFromKilohertz(c.text), c.hz);
    }
    EXPECT_EQ(requestedCenterHz(7050000, 48000), 7039000);
    EXPECT_EQ(requestedCenterHz(7050000, 11025), 7048244);
}

TEST(TuneTo, TunesThePanelThroughThePlan) {
    struct Case {
        const char* text;
        int32_t tunedHz;
        int32_t requestedCenter;
    };
    // 29988998 Hz is more than 14999 Hz from every plan entry: it is asked for as it is,
    // and the panel's nearest entry is then 30000000 Hz.
    for (Case c : {Case{"7050", 7050000, 7039000}, Case{"7050.5", 7050500, 7039500},
                   Case{"29999.999", 29999998, 29988998}}) {
        SCOPED_TRACE(c.text);
        FrontPanel& panel = test::freshPanel();
        ASSERT_TRUE(tuneTo(panel, c.text));
        const int32_t center = planEntryAtOrBelow(c.requestedCenter);
        // The receiver re-applies that centre, choosing the nearest entry; the panel sends
        // it, forced.
        const int32_t lo = planEntryNearest(center);
        EXPECT_EQ(test::panelTunedHz(), c.tunedHz);
        EXPECT_EQ(test::panelCenterHz(), lo);
        ASSERT_FALSE(test::sentTunings().empty());
        EXPECT_EQ(test::sentTunings().back(), (test::SentTuning{lo, true}));
    }
}

TEST(TuneTo, TextWithoutAFrequencyLeavesTheTuning) {
    FrontPanel& panel = test::freshPanel();
    for (const char* text : {"", "ABC", "INF"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(tuneTo(panel, text));
        EXPECT_EQ(test::panelTunedHz(), 7000000);
        EXPECT_EQ(test::panelCenterHz(), 7000000);
        EXPECT_TRUE(test::sentTunings().empty());
    }
}

} // namespace
} // namespace kv
