// The display windows in the running program on the simulated receiver: the waterfall
// shows its stations where they are, the level trace compares the two antennas.

#include "tests/app/ControllerFixture.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>
#include <string>

#include "DisplayTestSupport.h"
#include "displays/LevelTraceView.h"
#include "displays/WaterfallView.h"
#include "platform/gui/Canvas.h"
#include "resources/Commands.h"
#include "settings/StartDir.h"
#include "sim/StationTable.h"

namespace kv::test {
namespace {

using DisplaysOnReceiverTest = ControllerTest;

const sim::Station& station(const std::string& name) {
    for (const sim::Station& s : sim::stationTable())
        if (s.name == name) return s;
    throw std::runtime_error(name);
}

// Brightness of a colour of the "&White" map.
int brightness(Color c) { return (c.red + c.green + c.blue) / 3; }

TEST_F(DisplaysOnReceiverTest, WaterfallShowsTheUsbToneAndTheCarrierAsBrightRows) {
    settings.waterfallColour = 6;  // "&White": the intensity is the grey level
    settings.waterfallRect[0] = settings.waterfallRect[1] = 0;
    settings.waterfallRect[2] = 600;
    settings.waterfallRect[3] = 700;
    ASSERT_TRUE(start());
    c().onCommand(command::kWaterfall);
    AuxView* v = c().auxWindows.view(FeedKind::Waterfall);
    ASSERT_NE(v, nullptr);
    auto* waterfall = static_cast<WaterfallView*>(v);
    // A second and a half of blocks.
    pumpUntil([] { return false; }, 1500);
    const Rect plot = waterfall->plot();
    const int h = plot.height();
    ASSERT_GT(h, 300);
    Canvas canvas(*waterfall);
    const int x = plot.left + 3;  // drawn by the first blocks
    // Real input: the rows run from the centre frequency (bottom) up by fs/2.
    auto rowOf = [&](double hz) {
        const double offset = hz - settings.centerHz;
        return plot.bottom - 1 - static_cast<int>(offset / 24000.0 * h);
    };
    std::vector<int> column;
    for (int y = plot.top; y < plot.bottom; ++y) column.push_back(brightness(canvas.pixel(x, y)));
    std::vector<int> sorted = column;
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    const int median = sorted[sorted.size() / 2];
    auto peakNear = [&](int row) {
        int best = 0;
        for (int y = row - 3; y <= row + 3; ++y) best = std::max(best, column[y - plot.top]);
        return best;
    };
    const sim::Station& usb = station("USB tone");
    const int tone = peakNear(rowOf(usb.frequencyHz + usb.toneHz));
    const int carrier = peakNear(rowOf(station("Carrier").frequencyHz));
    EXPECT_GT(tone, median + 40) << "median " << median;
    EXPECT_GT(carrier, median + 40) << "median " << median;
    // Between them, where no station (nor the image of one) lies, there is only noise.
    EXPECT_LT(peakNear(rowOf(7003000)), median + 25);
}

TEST_F(DisplaysOnReceiverTest, LevelTraceOnTheLinkPathAlternatesAntennasSixDecibelsApart) {
    ASSERT_TRUE(start());
    c().options.antennaSwitchPort = kReceiverLinkSwitch;
    c().auxState.traceSwitchRateMs = 1000;
    c().auxState.traceVideoBandwidthHz = 30;
    c().onCommand(command::kLevelTrace);
    auto* trace = static_cast<LevelTraceView*>(c().auxWindows.view(FeedKind::LevelTrace));
    ASSERT_NE(trace, nullptr);
    trace->menu()->choose(command::kLogStart);
    pumpUntil([&] { return trace->log().isOpen(); });
    ASSERT_TRUE(trace->log().isOpen());
    pumpUntil([] { return false; }, 7000);
    const std::string path = trace->log().path();
    trace->menu()->choose(command::kLogStop);
    pumpUntil([&] { return !trace->log().isOpen(); });
    EXPECT_EQ(path.rfind(startDir + "/radiologs/D", 0), 0u) << path;

    const auto samples = logSamples(fileBytes(path));
    ASSERT_GT(samples.size(), 140u);
    // Stretches of one antenna bit, after the first 40 blocks (the antenna history starts
    // empty); the first blocks of each stretch carry the switch itself.
    struct Stretch {
        int antenna;
        std::vector<double> dbr;
    };
    std::vector<Stretch> stretches;
    for (size_t i = 40; i < samples.size(); ++i) {
        const int antenna = samples[i] & 1;
        if (stretches.empty() || stretches.back().antenna != antenna) stretches.push_back({antenna, {}});
        stretches.back().dbr.push_back(10 - (samples[i] & ~1) / 100.0);
    }
    ASSERT_GE(stretches.size(), 4u);
    std::string lengths;
    for (const Stretch& s : stretches) lengths += std::to_string(s.dbr.size()) + " ";
    SCOPED_TRACE("stretch lengths " + lengths);
    double sums[2] = {}, counts[2] = {};
    for (size_t s = 1; s + 1 < stretches.size(); ++s) {  // whole stretches only
        const auto& d = stretches[s].dbr;
        EXPECT_NEAR(static_cast<double>(d.size()), 23.4, 1.5);
        for (size_t i = 3; i < d.size(); ++i) {
            sums[stretches[s].antenna] += d[i];
            counts[stretches[s].antenna] += 1;
        }
    }
    ASSERT_GT(counts[0], 15);
    ASSERT_GT(counts[1], 15);
    const double antenna1 = sums[0] / counts[0], antenna2 = sums[1] / counts[1];
    EXPECT_NEAR(antenna1 - antenna2, 6.0, 1.0) << antenna1 << " " << antenna2;
}

TEST_F(DisplaysOnReceiverTest, ExitWithTheWaterfallOpenReopensOnlyTheWaterfall) {
    ASSERT_TRUE(start());
    c().onCommand(command::kWaterfall);
    c().onCommand(command::kTimeScope);
    c().onCommand(command::kWaterfall);
    ASSERT_NE(c().auxWindows.view(FeedKind::Waterfall), nullptr);
    window.destroy();
    processPendingMessages();
    EXPECT_EQ(settings.waterfallOpen, 1);
    EXPECT_EQ(settings.levelTraceOpen, 0);
    settings.referenceSource = 2;

    ASSERT_TRUE(start());
    EXPECT_NE(c().auxWindows.view(FeedKind::Waterfall), nullptr);
    EXPECT_EQ(c().auxWindows.view(FeedKind::LevelTrace), nullptr);
    EXPECT_EQ(c().auxWindows.view(FeedKind::Scope), nullptr);
    EXPECT_EQ(c().receiver.state().referenceSource, 0);
    EXPECT_TRUE(menu().isChecked(command::kToolsOff));
}

} // namespace
} // namespace kv::test
