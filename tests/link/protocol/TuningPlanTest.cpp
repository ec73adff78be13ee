/*
 * Pins the tuning plan table to fixed facts and to its generator, then checks planTune, which
 * looks up an entry of that table for a frequency. The table tests cover order, counts, single
 * entries and gaps, and compare the source file in the tree with freshly generated text. For
 * planTune, listed edge cases and the reference correction come first; a sweep then compares it
 * with a plain binary search while the cursor is carried from call to call.
 */
#include "link/protocol/TuningPlan.h"
#include "link/tools/TuningPlanGenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace kv {
namespace {

const int32_t* const planBegin = tuningPlan;
const int32_t* const planEnd = tuningPlan + kTuningPlanEntries;

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Binary search needs the ascending order that the first table test checks.
bool inPlan(int32_t f) { return std::binary_search(planBegin, planEnd, f); }

TEST(TuningPlanTable, StrictlyIncreasingWholeKilohertzWithTheListedRows) {
    for (int i = 0; i < kTuningPlanEntries; ++i) {
        ASSERT_EQ(tuningPlan[i] % 1000, 0) << i;
        if (i > 0) {
            ASSERT_GT(tuningPlan[i], tuningPlan[i - 1]) << i;
        }
    }
    const std::vector<int32_t> head{24000, 25000, 27000, 28000, 29000, 30000, 31000, 32000};
    EXPECT_EQ(std::vector<int32_t>(planBegin, planBegin + 8), head);
    const std::vector<int32_t> tail{29680000, 29696000, 29725000, 29775000, 29790000,
                                    29850000, 29940000, 30000000, 36000000};
    // Nine entries from index 9860 to the end make 9869 in all, so 9868 is the last index.
    EXPECT_EQ(std::vector<int32_t>(planBegin + 9860, planEnd), tail);

    const int32_t* at7 = std::lower_bound(planBegin, planEnd, 6998000);
    EXPECT_EQ(std::vector<int32_t>(at7, at7 + 4), (std::vector<int32_t>{6998000, 7000000, 7001000, 7002000}));
}

TEST(TuningPlanTable, EntriesPerFiveMegahertzBandAndDensity) {
    // The six bands stop just short of 30 MHz: their 9867 entries and the last two, 30000000 and
    // 36000000, make up the 9869.
    const int expected[] = {3464, 2787, 1944, 278, 811, 583};
    for (int band = 0; band < 6; ++band) {
        const int32_t low = band * 5000000, high = low + 5000000;
        const auto count = std::count_if(planBegin, planEnd, [&](int32_t f) { return f >= low && f < high; });
        EXPECT_EQ(count, expected[band]) << "band " << band;
    }
    // About 63 % of the whole-kHz frequencies from 24 kHz to 10 MHz are entries.
    const auto dense = std::count_if(planBegin, planEnd, [](int32_t f) { return f < 10000000; });
    // 3464 + 2787 = 6251 entries among 9977 whole-kilohertz frequencies are 62.65 %, which rounds
    // to 63.
    EXPECT_EQ(std::lround(100.0 * double(dense) / (10000 - 24 + 1)), 63);
}

TEST(TuningPlanTable, PresentAndAbsentFrequencies) {
    for (int32_t f = 72000; f <= 9144000; f += 72000) EXPECT_TRUE(inPlan(f)) << f;
    std::vector<int32_t> absent{26000, 56000, 57000, 69000, 83000, 89000, 92000, 94000, 6999000};
    for (int32_t f = 50000; f <= 53000; f += 1000) absent.push_back(f);
    for (int32_t f = 98000; f <= 104000; f += 1000) absent.push_back(f);
    for (int32_t f : absent) EXPECT_FALSE(inPlan(f)) << f;
}

TEST(TuningPlanTable, StepSizes) {
    int wide = 0;
    int32_t firstWide = 0;
    for (int i = 1; i < kTuningPlanEntries; ++i) {
        const int32_t step = tuningPlan[i] - tuningPlan[i - 1];
        if (tuningPlan[i - 1] < 9500000) {
            EXPECT_LE(step, 25000) << tuningPlan[i - 1];
        }
        // planTune accepts an entry up to 14999 Hz away, so a step of 30000 or more has a middle
        // that neither neighbour covers. Between 29940000 and 30000000 that is 29955000 to
        // 29985000.
        if (step >= 30000) {
            if (wide++ == 0) firstWide = tuningPlan[i - 1];
            EXPECT_GE(tuningPlan[i - 1], 9593000);
        }
    }
    EXPECT_EQ(wide, 59);
    EXPECT_EQ(firstWide, 9593000);
}

TEST(TuningPlanTable, IsExactlyTheGeneratorOutput) {
    const std::vector<int32_t> generated = generateTuningPlan();
    EXPECT_EQ(generated, std::vector<int32_t>(planBegin, planEnd));
    std::ifstream file(KV_SOURCE_DIR "/link/protocol/TuningPlanTable.cpp", std::ios::binary);
    ASSERT_TRUE(file) << "source tree not found";
    std::stringstream committed;
    committed << file.rdbuf();
    const std::vector<std::string> have = lines(committed.str());
    const std::vector<std::string> want = lines(tuningPlanSource(generated));
    // Runs to the end of the longer text, with "<end>" for the side that has run out, so missing
    // and extra lines are reported too.
    for (size_t i = 0; i < std::max(have.size(), want.size()); ++i) {
        ASSERT_EQ(i < have.size() ? have[i] : "<end>", i < want.size() ? want[i] : "<end>")
            << "line " << i + 1 << ": regenerate with the kv_regenerate_tuning_plan target";
    }
}

// The plain definition planTune must agree with: the nearest entry (ties to the higher)
// or the highest entry at or below the frequency.
int32_t referenceEntry(int32_t f, bool nearest) {
    // Needs a frequency from 24000 to just below 36000000: lower down no entry precedes this one,
    // and from 36000000 on it points past the table.
    const int32_t* above = std::upper_bound(planBegin, planEnd, f);
    const int32_t below = *(above - 1);
    if (!nearest) return below;
    // At 7000500 both distances are 500, and <= picks the higher entry, 7001000.
    return (int64_t(*above) - f <= int64_t(f) - below) ? *above : below;
}

TEST(PlanTune, EdgeCases) {
    struct Case {
        int32_t frequency;
        bool nearest;
        int32_t lo;
        int32_t corrected;  // -1: left untouched
    };
    // An entry counts only within 14999 Hz, otherwise the frequency itself comes back: 29954999
    // gives 29940000, but 29955000 is 15000 away and stays. Below the first entry, 24000, the
    // frequency is returned and corrected is not written.
    const Case cases[] = {
        {7000400, true, 7000000, 7000000},   {7000400, false, 7000000, 7000000},
        {7000500, true, 7001000, 7001000},   {7000500, false, 7000000, 7000000},
        {7000000, false, 7000000, 7000000},  {6999000, false, 6998000, 6998000},
        {30000000, true, 30000000, 30000000}, {30000000, false, 30000000, 30000000},
        {30020000, true, 30020000, 30020000}, {30020000, false, 30020000, 30020000},
        {36000000, true, 36000000, 36000000}, {40000000, false, 40000000, 40000000},
        {23999, true, 23999, -1},            {-5, false, -5, -1},
        {24000, true, 24000, 24000},          {24001, false, 24000, 24000},
        {26400, true, 27000, 27000},         {26500, true, 27000, 27000},
        {29950000, true, 29940000, 29940000}, {29954999, false, 29940000, 29940000},
        {29955000, false, 29955000, 29955000}, {29985000, true, 29985000, 29985000},
        {29985001, true, 30000000, 30000000},
    };
    for (const Case& c : cases) {
        // Some starts lie outside the valid 0 to 9868. The result may not depend on the start, and
        // the cursor must end up inside the table.
        for (int32_t start : {-5, 0, 4000, 9868, 20000}) {
            int32_t cursor = start;
            int32_t corrected = -1;
            EXPECT_EQ(planTune(cursor, c.frequency, c.nearest, corrected, 0.0), c.lo)
                << c.frequency << " nearest " << c.nearest << " from " << start;
            EXPECT_EQ(corrected, c.corrected) << c.frequency;
            EXPECT_GE(cursor, 0);
            EXPECT_LE(cursor, kTuningPlanEntries - 1);
        }
    }
}

TEST(PlanTune, ReferenceCorrection) {
    int32_t cursor = 0, corrected = 0;
    // The correction is applied to the entry found, not to the frequency asked for. The numbers
    // here fit entry x (1 + reference / 48000000): 7000000 x 3000 / 48000000 adds 437.5.
    EXPECT_EQ(planTune(cursor, 7000400, true, corrected, 3000.0), 7000000);
    EXPECT_EQ(corrected, 7000437);  // 7000437.5 truncated
    EXPECT_EQ(planTune(cursor, 7000400, false, corrected, -3000.0), 7000000);
    EXPECT_EQ(corrected, 6999562);  // 6999562.5 truncated toward zero
    EXPECT_EQ(planTune(cursor, 36000000, false, corrected, -3000.0), 36000000);
    EXPECT_EQ(corrected, 35997750);
    // k x f beyond the int32 range stays in range
    EXPECT_EQ(planTune(cursor, 2147483647, true, corrected, 10000.0), 2147483647);
    EXPECT_EQ(corrected, 2147483647);
}

TEST(PlanTune, AgreesWithThePlainDefinitionFromAnyCursor) {
    int32_t cursor = 0;
    // Steps vary from 997 to 8915 Hz, so the sweep lands at uneven distances from the entries; its
    // bounds keep referenceEntry within the table.
    for (int32_t f = 24001; f < 36000000; f += 997 + (f % 7919)) {
        for (bool nearest : {false, true}) {
            const int32_t entry = referenceEntry(f, nearest);
            const int32_t expected = std::llabs(int64_t(f) - entry) <= 14999 ? entry : f;
            int32_t corrected = 0;
            ASSERT_EQ(planTune(cursor, f, nearest, corrected, 0.0), expected) << f << " nearest " << nearest;
            // The cursor is left on the entry found, whatever the window decided.
            ASSERT_EQ(tuningPlan[cursor], entry) << f;
            // A second cursor starts at the first or the last entry, so long searches in both
            // directions are tested besides the short ones of the carried cursor.
            int32_t fresh = (f % 3 == 0) ? 0 : kTuningPlanEntries - 1;
            ASSERT_EQ(planTune(fresh, f, nearest, corrected, 0.0), expected) << f;
        }
    }
}

} // namespace
} // namespace kv
