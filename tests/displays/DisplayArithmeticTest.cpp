// The arithmetic of the display windows apart from their drawing: level averaging, the
// antenna switching paths and their delays, log samples, colour maps and scales.

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

#include "displays/AuxDrawing.h"
#include "displays/ColourMaps.h"
#include "displays/FirstPlacement.h"
#include "displays/LevelTraceLogic.h"
#include "displays/OutputWaterfallView.h"
#include "displays/ScopeView.h"
#include "displays/WaterfallView.h"
#include "dsp/receive/FeedRecords.h"

namespace kv {
namespace {

class FakeLines final : public AntennaLines {
public:
    bool inOrder() const override { return true; }
    void selectInput1() override { calls.push_back(1); }
    void selectInput2() override { calls.push_back(2); }
    std::vector<int> calls;
};

LevelTraceInputs inputs(int32_t port, int32_t videoBandwidth, int32_t* antenna, AntennaLines* lines = nullptr) {
    return {port, 48000, videoBandwidth, 1000, antenna, lines};
}

TEST(LevelTraceLogicTest, VideoBandwidthSetsTheAveraging) {
    int32_t antenna = 0;
    {
        LevelTraceLogic logic(-1);  // 30 Hz: every block as it comes
        for (int32_t level : {5000, -70000, 123456})
            EXPECT_EQ(logic.block(level, inputs(-1, 30, &antenna)).averaged, level);
    }
    LevelTraceLogic logic(-1);  // 1 Hz: the mean of the 23 preceding blocks
    std::vector<int32_t> averaged;
    for (int i = 0; i < 60; ++i) averaged.push_back(logic.block(200000, inputs(-1, 1, &antenna)).averaged);
    EXPECT_EQ(averaged[0], 1000000);  // the ring starts at the weak end
    // After k blocks k ring entries hold the new level.
    EXPECT_EQ(averaged[10], static_cast<int32_t>((10 * 200000.0 + 13 * 1000000.0) / 23));
    EXPECT_EQ(averaged[23], 200000);
    EXPECT_EQ(averaged[59], 200000);
}

TEST(LevelTraceLogicTest, ComPortLinesToggleEvery23point4375BlocksAt1000ms) {
    int32_t antenna = 1;
    FakeLines lines;
    LevelTraceLogic logic(3);
    std::vector<int> toggleBlocks;
    for (int block = 1; block <= 24 * 40; ++block) {
        const size_t before = lines.calls.size();
        logic.block(100000, inputs(3, 10, &antenna, &lines));
        if (block > 1 && lines.calls.size() != before) toggleBlocks.push_back(block);
    }
    ASSERT_FALSE(lines.calls.empty());
    EXPECT_EQ(lines.calls.front(), 2);  // the first block puts the lines in the state of S = 0
    ASSERT_GE(toggleBlocks.size(), 30u);
    EXPECT_EQ(toggleBlocks.front(), 24);
    const double period = static_cast<double>(toggleBlocks.back() - toggleBlocks.front()) / (toggleBlocks.size() - 1);
    EXPECT_NEAR(period, 23.4375, 0.05);
    for (size_t i = 1; i < toggleBlocks.size(); ++i) {
        const int gap = toggleBlocks[i] - toggleBlocks[i - 1];
        EXPECT_TRUE(gap == 23 || gap == 24) << gap;
    }
    for (size_t i = 1; i < lines.calls.size(); ++i) EXPECT_NE(lines.calls[i], lines.calls[i - 1]);
    EXPECT_EQ(antenna, 1);  // the panel's manual choice stays

    // After a sweep restart the timer starts from 0: the next toggle comes 24 blocks later.
    logic.restartSweep(3);
    const size_t before = lines.calls.size();
    int blocks = 0;
    while (lines.calls.size() == before) {
        logic.block(100000, inputs(3, 10, &antenna, &lines));
        ++blocks;
    }
    EXPECT_EQ(blocks, 24);
}

TEST(LevelTraceLogicTest, LinkPathMarksFollowAfter11BlocksAndTheLogBitAfter8) {
    int32_t antenna = 0;
    LevelTraceLogic logic(kReceiverLinkSwitch);
    std::vector<int> state, marks, logBits, antennas;
    for (int i = 0; i < 200; ++i) {
        logic.block(100000, inputs(kReceiverLinkSwitch, 10, &antenna));
        state.push_back(logic.state());
        marks.push_back(logic.markAntenna1());
        logBits.push_back(logic.logAntenna1());
        antennas.push_back(antenna);
    }
    // S names the antenna just commanded: S = 1 while the antenna field is 0 (antenna 1).
    int switches = 0;
    for (int i = 1; i < 200; ++i) {
        if (antennas[i] != antennas[i - 1]) ++switches;
        EXPECT_EQ(state[i], antennas[i] == 0 ? 1 : 0) << i;
    }
    EXPECT_GE(switches, 7);
    // A block records S as it stood when the block began (state[i - 1]); the marks show
    // the record of 11 blocks before, the log bit that of 8 blocks before.
    for (int i = 20; i < 200; ++i) {
        EXPECT_EQ(marks[i], state[i - 1 - 11]) << i;
        EXPECT_EQ(logBits[i], state[i - 1 - 8]) << i;
    }
    // The first switch comes 5.5 blocks early: T starts at 5.5 and the test adds 5.5.
    int first = 1;
    while (antennas[first] == antennas[0]) ++first;
    EXPECT_EQ(first, 12);
}

TEST(LevelTraceLogicTest, LogSamplesCarryTheAntennaBitAndSaturate) {
    struct Case {
        int32_t level;
        bool antenna1;
        int16_t sample;
    };
    const Case cases[] = {
        {-179250, true, 0},       {-179250, false, 1},        // 10 dBr, the top of the scale
        {820750, true, 10000},    {820750, false, 10001},     // -90 dBr
        {INT32_MIN, true, -32768}, {INT32_MIN, false, -32767}, // far beyond: saturated, not wrapped
        {INT32_MAX, true, 32766}, {INT32_MAX, false, 32767},
        {4000000, true, 32766},                                // just past the 16-bit range
    };
    for (const Case& c : cases) EXPECT_EQ(levelLogSample(c.level, c.antenna1), c.sample) << c.level;
    // A reader gets the level back as 10 - s/100 dBr.
    EXPECT_NEAR(10 - levelLogSample(820750, true) / 100.0, -7.925 - 820750 / 10000.0, 0.01);
}

TEST(ZoomBarTest, DraggedMarkersSetTheRangeAndMeetingMarkersShowItAll) {
    const Rect area{0, 100, 79, 500};  // plot from 100 to 500
    for (auto anchor : {aux::ZoomBar::Anchor::top, aux::ZoomBar::Anchor::bottom}) {
        aux::ZoomBar bar;
        bar.anchor = anchor;
        bar.placeMarkers(100, 500);
        EXPECT_EQ(bar.u, 100);
        EXPECT_EQ(bar.l, 500);
        ASSERT_TRUE(bar.follow({50, 200}, area, 100, 500));  // upper marker to 200
        ASSERT_TRUE(bar.follow({50, 400}, area, 100, 500));  // lower marker to 400
        EXPECT_DOUBLE_EQ(bar.z, 2.0);
        EXPECT_DOUBLE_EQ(bar.o, 0.25);
        bar.placeMarkers(100, 500);
        EXPECT_DOUBLE_EQ(bar.u, 200);
        EXPECT_DOUBLE_EQ(bar.l, 400);
        // Dragging the upper marker onto the lower one leaves no range: all of it again.
        bar.u = bar.l = 300;
        ASSERT_TRUE(bar.follow({50, 300}, area, 100, 500));
        EXPECT_EQ(bar.z, 1.0);
        EXPECT_EQ(bar.o, 0.0);
        EXPECT_FALSE(bar.follow({79, 300}, area, 100, 500));  // outside: bounds are exclusive
    }
}

TEST(ColourMapTest, MapsAtTheirBreakpoints) {
    struct Case {
        int map, intensity;
        Color colour;
    };
    const Case input[] = {
        {0, 85, rgb(28, 85, 85)},    {0, 86, rgb(29, 86, 86)},    {0, 255, rgb(255, 255, 255)},
        {1, 128, rgb(192, 64, 64)},  {1, 129, rgb(193, 65, 65)},  {2, 85, rgb(28, 85, 28)},
        {3, 255, rgb(255, 255, 254)}, {4, 31, rgb(0, 0, 186)},    {4, 32, rgb(0, 0, 192)},
        {4, 160, rgb(240, 21, 5)},   {4, 219, rgb(255, 255, 6)},  {4, 255, rgb(255, 255, 222)},
        {5, 0, rgb(0, 0, 255)},      {5, 101, rgb(255, 251, 2)},  {5, 102, rgb(255, 255, 0)},
        {6, 77, rgb(77, 77, 77)},    {6, -40, rgb(0, 0, 0)},      {6, 900, rgb(255, 255, 255)},
    };
    for (const Case& c : input) EXPECT_EQ(waterfallColour(c.map, c.intensity), c.colour) << c.map << "/" << c.intensity;
    const Case output[] = {
        {0, 127, rgb(0, 127, 255)},  {0, 128, rgb(2, 128, 255)},  {0, 255, rgb(255, 255, 255)},
        {1, 127, rgb(255, 63, 63)},  {2, 128, rgb(128, 255, 128)}, {6, 10, rgb(10, 10, 10)},
    };
    for (const Case& c : output)
        EXPECT_EQ(outputWaterfallColour(c.map, c.intensity), c.colour) << c.map << "/" << c.intensity;
}

TEST(ColourMapTest, Rainbow2GivesBlueThroughRedToYellowForEveryIntensity) {
    int previousRed = -1;
    for (int a = 0; a <= 255; ++a) {
        const Color c = waterfallColour(5, a);
        EXPECT_GE(c.red, previousRed) << a;  // red only grows, no wrap-around past 101
        EXPECT_EQ(c.blue, 255 - std::min(static_cast<int>(a * std::sqrt(a / 16.0)), 255)) << a;
        previousRed = c.red;
    }
    EXPECT_EQ(waterfallColour(5, 255), rgb(255, 255, 0));
}

TEST(WaterfallScaleTest, IqAndRealScalesFromTheBottom) {
    struct Case {
        int inputMode, sampleRate, count;
        std::vector<int> labels;
        int bottomKHz;
    };
    const Case cases[] = {
        {0, 48000, -48, {-20, -15, -10, -5, 0, 5, 10, 15, 20}, -24},
        {1, 44100, 22, {0, 5, 10, 15, 20}, 0},
    };
    for (const Case& c : cases) {
        const int t = waterfallScaleCount(c.inputMode, c.sampleRate);
        EXPECT_EQ(t, c.count);
        const auto ticks = waterfallScaleTicks(t, 100, 500);
        ASSERT_EQ(ticks.size(), static_cast<size_t>(std::abs(t) + 1));  // both ends ticked
        EXPECT_EQ(ticks.front().y, 500);
        EXPECT_EQ(ticks.front().kHz, c.bottomKHz);
        std::vector<int> labels;
        for (const ScaleTick& tick : ticks) {
            EXPECT_GT(tick.y, 100);
            if (tick.labelled) labels.push_back(tick.kHz);
        }
        EXPECT_EQ(labels, c.labels);
    }
    EXPECT_TRUE(waterfallScaleTicks(0, 100, 500).empty());
    EXPECT_TRUE(waterfallScaleTicks(-48, 100, 100).empty());  // no plot: no ticks, no division by 0
}

TEST(WaterfallScaleTest, RowsShowTheLargestBinTheyCover) {
    std::vector<double> m(4096, 1.0);
    m[1000] = 500;
    std::vector<double> rows;
    waterfallRows(m.data(), 4096, 400, 1.0, 0.0, rows);  // about 10 bins per row
    ASSERT_EQ(rows.size(), 400u);
    int bright = 0;
    for (int r = 0; r < 400; ++r)
        if (rows[r] == 500) {
            ++bright;
            EXPECT_NEAR(r, 1000 * 400 / 4096, 1);
        }
    EXPECT_EQ(bright, 1);
    waterfallRows(m.data(), 4096, 400, 40.0, 0.24, rows);  // zoomed in: the peak spans rows
    bright = 0;
    for (double v : rows) bright += v == 500;
    EXPECT_GE(bright, 3);
    waterfallRows(m.data(), 4096, 0, 1.0, 0.0, rows);  // no plot
    EXPECT_TRUE(rows.empty());
}

TEST(OutputWaterfallTest, DecimationAndSecondsAcrossThePlot) {
    EXPECT_EQ(outputDecimationFactor(48000, 3000), 8);
    EXPECT_EQ(outputDecimationFactor(48000, 5000), 4);
    EXPECT_EQ(outputDecimationFactor(48000, 0), 1);      // damaged settings
    EXPECT_EQ(outputDecimationFactor(48000, 48000), 1);
    EXPECT_EQ(outputWaterfallDivisions(600, 3000), 205);
    EXPECT_EQ(outputWaterfallDivisions(0, 3000), 1);
    EXPECT_EQ(outputWaterfallDivisions(600, 0), 1);
    EXPECT_EQ(outputWaterfallIntensity(0.0), 0);
    EXPECT_EQ(outputWaterfallIntensity(std::nan("")), 0);
}

TEST(ScopeTest, FullScaleHalfReachesThePlotEdges) {
    // Plot rows 5 .. 405 (bottom excluded).
    EXPECT_EQ(scopeRow(5, 405, 0), 205);
    EXPECT_NEAR(scopeRow(5, 405, 16383), 405, 1);
    EXPECT_NEAR(scopeRow(5, 405, -16383), 5, 1);
    EXPECT_EQ(scopeRow(5, 5, 30000), 5);  // a plot of no height
    EXPECT_EQ(scopeTraceColour(0), rgb(255, 255, 233));
}

// A display window at a default place opens beside the main window: to its right when
// the screen has room there, else below, shrunk to the room but never below 300 x 200,
// else inside the screen; windows opened together step 30 pixels apart.
TEST(FirstPlacement, BesideOrBelowTheMainWindowInsideTheScreen) {
    const Rect window{50, 50, 800, 600};  // 750 x 550
    const struct Case {
        const char* what;
        Rect main, screen;
        int index;
        Rect expected;
    } cases[] = {
        {"room on the right", {50, 50, 800, 600}, {0, 0, 1920, 1080}, 0, {800, 50, 1550, 600}},
        {"stepped", {50, 50, 800, 600}, {0, 0, 1920, 1080}, 2, {800, 110, 1550, 660}},
        {"right side shrunk", {50, 50, 800, 600}, {0, 0, 1280, 1400}, 0, {50, 600, 800, 1150}},
        {"below, shrunk", {50, 50, 800, 600}, {0, 0, 1000, 1024}, 0, {50, 600, 800, 1024}},
        {"below keeps more", {50, 50, 800, 600}, {0, 0, 1280, 1024}, 0, {50, 600, 800, 1024}},
        {"right keeps more", {50, 50, 800, 600}, {0, 0, 1400, 800}, 0, {800, 50, 1400, 600}},
        {"no room anywhere", {0, 0, 800, 600}, {0, 0, 800, 600}, 1, {30, 30, 780, 580}},
        {"main off the screen", {2000, 50, 2750, 600}, {0, 0, 1920, 1080}, 0, {1170, 600, 1920, 1080}},
    };
    for (const Case& c : cases) {
        const Rect r = placeBesideMain(window, c.main, c.screen, c.index);
        EXPECT_EQ(r, c.expected) << c.what << ": " << r.left << "," << r.top << "," << r.right << "," << r.bottom;
        EXPECT_GE(r.left, c.screen.left) << c.what;
        EXPECT_LE(r.right, c.screen.right) << c.what;
        EXPECT_LE(r.bottom, c.screen.bottom) << c.what;
    }
}

} // namespace
} // namespace kv
