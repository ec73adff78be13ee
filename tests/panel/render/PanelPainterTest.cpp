// The static face of the front panel: read-out, frequency axis, mode columns, scales and
// the minimum layout, checked on the drawn pixels.

#include "RenderTestSupport.h"

#include <cmath>

#include "panel/StatusText.h"
#include "tests/support/ScaledPicture.h"

namespace kv {
namespace {

using test::findText;
using test::PanelRig;
using test::RenderTest;

constexpr Color kReadoutColor = rgb(230, 230, 230);
constexpr Color kReadoutBelowBandColor = rgb(220, 220, 200);
constexpr Color kButtonText = rgb(250, 250, 250);
constexpr Color kWhite = rgb(255, 255, 255);
constexpr Color kYellow = rgb(255, 255, 0);

int readoutFontPt(const Rect& r) { return (r.bottom - r.top) * 13 / 30; }

TEST_F(RenderTest, ReadoutGroupsTheTunedFrequencyByThousands) {
    struct Case {
        int32_t tunedHz;
        const char* shown;
        Color color;  // the digits turn pale while the band centre is 0 Hz
    };
    const Case cases[] = {{7000000, "7.000.000", kReadoutColor},
                          {500000, ".500.000", kReadoutColor},
                          {1234, "1.234", kReadoutBelowBandColor},
                          {0, "0", kReadoutBelowBandColor},
                          {30000000, "30.000.000", kReadoutColor}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tunedHz);
        settings.tunedHz = c.tunedHz;
        PanelRig rig(800, 600);
        rig.paint();
        const Rect r = rig.layout().readoutRect;
        EXPECT_EQ(test::readGlyphs(shoot(rig), r, readoutFontPt(r), c.color, "0123456789."), c.shown);
        if (HasFailure()) return;
    }
}

// The model's read-out refresh (after a click, a key, the wheel) draws through the
// painter, which runs the tuning rule first.
TEST_F(RenderTest, ReadoutRefreshRunsTheTuningRuleAndRedraws) {
    PanelRig rig(800, 600);
    rig.paint();
    rig.panel->receiver.setTunedHz(35000000);
    rig.panel->refreshReadout();
    EXPECT_EQ(rig.panel->receiver.state().tuning.tunedHz, 30000000);
    const Rect r = rig.layout().readoutRect;
    EXPECT_EQ(test::readGlyphs(shoot(rig), r, readoutFontPt(r), kReadoutColor, "0123456789."),
              "30.000.000");
}

TEST_F(RenderTest, StatusTextStandsAtTheTopLeft) {
    statusText.set("No audio output channel avaiable.");
    PanelRig rig(800, 600);
    rig.paint();
    statusText.set("");
    const std::vector<Point> at =
        findText(shoot(rig), {0, 0, 400, 20}, "No audio output channel avaiable.", 8, kWhite);
    ASSERT_EQ(at.size(), 1u);
    EXPECT_EQ(at[0], (Point{40, 3}));
}

// Where a frequency lies on the axis of a two-sided 48 kHz band around `centerHz`.
double axisColumn(const Rect& axis, int32_t centerHz, double hz) {
    const double pixelsPerKHz = ((axis.right - axis.left) * 1000 - 1000) / 48 / 1000.0;
    return axis.left + (hz - (centerHz - 24000.0)) / 1000.0 * pixelsPerKHz;
}

TEST_F(RenderTest, FrequencyAxisTicksAndLabelsSitAtTheirFrequencies) {
    struct Case {
        int32_t centerHz, tunedHz;
        int firstTickX;       // one kHz right of the left edge for a whole-kHz band edge
        int firstLabelKHz;    // the first multiple of 5 with a label
        Color labelColor;     // yellow while the band centre is 0 Hz
    };
    const Case cases[] = {{7000000, 7000000, 45, 6980, kWhite},
                          {0, 10000, 45, -20, kYellow},
                          // the band starts at -13.5 kHz, so the first tick (-13 kHz) is
                          // half a kHz in
                          {10500, 30000, 38, -10, kWhite}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.centerHz);
        settings.inputMode = 0;
        settings.centerHz = c.centerHz;
        settings.tunedHz = c.tunedHz;
        PanelRig rig(800, 600);
        rig.paint();
        ASSERT_EQ(rig.panel->filter.centerHz, c.centerHz);
        const Rect axis = rig.layout().freqAxisRect;
        EXPECT_EQ(rig.panel->gridX[0], c.firstTickX);
        const Bitmap shot = shoot(rig);
        for (int k = 0; k < 3; ++k) {
            const int kHz = c.firstLabelKHz + 5 * k;
            const std::string label = std::to_string(kHz);
            SCOPED_TRACE(label);
            const std::vector<Point> at = findText(shot, axis, label, 8, c.labelColor);
            ASSERT_EQ(at.size(), 1u) << ::testing::PrintToString(at);
            EXPECT_EQ(at[0].y, axis.top + 8);
            const int tickX = at[0].x + 13;  // labels stand 13 pixels left of their tick
            // within the rounding of the tick pitch; a label 1 kHz off would be 15 pixels away
            EXPECT_NEAR(tickX, axisColumn(axis, c.centerHz, kHz * 1000.0), 2.0);
            EXPECT_NE(std::find(std::begin(rig.panel->gridX), std::end(rig.panel->gridX), tickX),
                      std::end(rig.panel->gridX));
        }
        // The ticks before the first label are unlabelled.
        EXPECT_TRUE(findText(shot, axis, std::to_string(c.firstLabelKHz - 5), 8, c.labelColor).empty());
        if (HasFailure()) return;
    }
}

TEST_F(RenderTest, ModeNamesRunBottomToTop) {
    const char* const names[] = {"FM", "AM", "USB", "LSB", "CW", "DRM", "C-QAM", "UBs", "LBs", "AMs"};
    settings.mode = 7;  // UBs: the lamp is lit in the second column only
    PanelRig rig(800, 600);
    rig.paint();
    const Bitmap shot = shoot(rig);
    const PanelLayout layout = rig.layout();
    const int fontPt = rig.panel->labelFontPt;
    for (int column = 0; column < 2; ++column) {
        const Rect r = column == 0 ? layout.modeColumn1 : layout.modeColumn2;
        int previousY = r.bottom;
        for (int i = 0; i < 5; ++i) {
            SCOPED_TRACE(names[5 * column + i]);
            const std::vector<Point> at = findText(shot, r, names[5 * column + i], fontPt, kButtonText);
            ASSERT_EQ(at.size(), 1u);
            EXPECT_LT(at[0].y, previousY);
            previousY = at[0].y;
        }
    }
    EXPECT_FALSE(test::anyPixel(shot, layout.modeColumn1, rgb(220, 60, 0)));
    EXPECT_TRUE(test::anyPixel(shot, layout.modeColumn2, rgb(220, 60, 0)));
}

TEST_F(RenderTest, BandwidthScaleOf3kHzHasFourTicksAndOneLabel) {
    settings.bandwidthHz = 3000;
    PanelRig rig(800, 600);
    rig.paint();
    const Bitmap shot = shoot(rig);
    const Rect r = rig.layout().bandwidthScaleRect;
    int ticks = 0;
    for (int x = r.left; x < r.right; ++x) ticks += shot.at(x, r.top + 3) == kWhite;
    EXPECT_EQ(ticks, 4);
    EXPECT_EQ(findText(shot, r, "0", 8, kWhite).size(), 1u);
    EXPECT_TRUE(findText(shot, r, "5", 8, kWhite).empty());
}

TEST_F(RenderTest, PanadapterScaleAtIfPlus40IsTheScaleOfIfPlus20) {
    auto scale = [&](int ifGain) {
        settings.ifGain = ifGain;
        PanelRig rig(800, 600);
        rig.paint();
        const Bitmap shot = shoot(rig);
        const Rect r = rig.layout().spectrumScaleRect;
        std::vector<uint32_t> pixels;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) pixels.push_back(shot.pixels[y * shot.width + x]);
        return pixels;
    };
    EXPECT_EQ(scale(3), scale(2));
    EXPECT_NE(scale(1), scale(2));
}

// A window below 600 x 400 shows the top-left part of the panel at its minimum size.
TEST_F(RenderTest, SmallWindowShowsTheMinimumLayout) {
    PanelRig full(600, 400);
    full.paint();
    const Bitmap whole = full.shot();
    PanelRig small(500, 300);
    small.paint();
    EXPECT_EQ(small.layout(), computePanelLayout({0, 0, 600, 400}));
    const Bitmap part = shoot(small);
    int differing = 0;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 500; ++x) differing += part.at(x, y) != whole.at(x, y);
    EXPECT_EQ(differing, 0);
}

TEST_F(RenderTest, AntennaIndicatorFollowsTheAntenna) {
    for (int antenna : {0, 1}) {
        settings.antenna = antenna;
        PanelRig rig(800, 600);
        rig.paint();
        EXPECT_EQ(shoot(rig).at(800 - 35, 7), antenna == 1 ? rgb(205, 0, 0) : rgb(0, 0, 205));
        EXPECT_EQ(rig.panel->antennaShown, antenna);
    }
}

// A maximised window on a 1920 x 1080 screen: the "F" and "R" labels stay inside their
// narrow buttons (the mode buttons' label size, which grows with the panel, would take
// them past the window's edge), and the scale labels grow with the panel to 11 points.
TEST_F(RenderTest, LargePanelKeepsItsLabelsInsideAndLegible) {
    PanelRig rig(1920, 1050);
    rig.paint();
    const Bitmap shot = shoot(rig);
    const PanelLayout layout = rig.layout();
    ASSERT_GT(rig.panel->labelFontPt, 12);  // the mode buttons' labels have grown
    for (const auto& [text, button] : {std::pair{"F", layout.fButtonRect}, std::pair{"R", layout.rButtonRect}}) {
        SCOPED_TRACE(text);
        int shownPt = 0;
        for (int pt = rig.panel->labelFontPt; pt >= 6 && shownPt == 0; --pt)
            if (!findText(shot, button, text, pt, kButtonText, test::Margin::none).empty()) shownPt = pt;
        EXPECT_GE(shownPt, 9) << "no legible label inside the button";
    }
    const Rect axis = layout.freqAxisRect;
    EXPECT_EQ(findText(shot, axis, "7000", 11, kWhite).size(), 1u);
    EXPECT_TRUE(findText(shot, axis, "7000", 8, kWhite).empty());
}

// At a device pixel ratio of 2 the panel is the same picture on four times the pixels:
// lines, fills and shapes cover the device pixels of the client pixels they cover at
// ratio 1, and only the text differs, drawn at the device's resolution (sharp, where a
// pixel-doubled picture has no detail finer than a client pixel).
TEST_F(RenderTest, AtPixelRatioTwoThePanelIsItsPictureAtOneDrawnSharper) {
    PanelRig rig(800, 600);
    rig.paint();
    const Bitmap one = rig.shot();
    rig.window.setPixelRatio(2);
    rig.paint();
    const Bitmap two = shoot(rig);
    ASSERT_EQ(two.width, 2 * one.width);
    ASSERT_EQ(two.height, 2 * one.height);
    EXPECT_EQ(rig.window.clientRect(), (Rect{0, 0, 800, 600}));
    const test::ScaledComparison c = test::compareScaled(one, two, 2);
    EXPECT_GT(c.equal, c.blocks * 98 / 100);
    EXPECT_GT(c.detailed, 1000);
}

} // namespace
} // namespace kv
