// The panel's rectangles from a client rectangle.

#include <gtest/gtest.h>

#include "panel/FrontPanel.h"
#include "tests/support/ReceiverFromRecord.h"
#include "panel/PanelGeometry.h"

namespace kv {
namespace {

// A Rect is given as left, top, right, bottom. M is half the height, and the areas below the
// frequency axis start 40 pixels under it, at U = 440.
TEST(PanelLayoutTest, AreasFollowTheClientRectangle) {
    const PanelLayout p = computePanelLayout({0, 0, 1280, 800});
    // W = 1280, H = 800, M = 400, U = 440, D = 750, u = 400, e = 45, z = 160, y0 = 560
    EXPECT_EQ(p.panelRect, (Rect{0, 0, 1280, 800}));
    EXPECT_EQ(p.spectrumRect, (Rect{30, 20, 1260, 400}));
    EXPECT_EQ(p.spectrumScaleRect, (Rect{0, 20, 30, 400}));
    EXPECT_EQ(p.freqAxisRect, (Rect{30, 400, 1260, 440}));
    EXPECT_EQ(p.freqAxisClickRect, (Rect{30, 400, 1260, 420}));
    EXPECT_EQ(p.filterRect, (Rect{30, 440, 320, 750}));
    EXPECT_EQ(p.filterScaleRect, (Rect{0, 440, 30, 750}));
    EXPECT_EQ(p.bandwidthScaleRect, (Rect{30, 750, 320, 800}));
    EXPECT_EQ(p.modeColumn1, (Rect{330, 440, 480, 750}));
    EXPECT_EQ(p.modeColumn2, (Rect{490, 440, 640, 750}));
    EXPECT_EQ(p.sMeterRect, (Rect{650, 440, 800, 530}));
    EXPECT_EQ(p.readoutRect, (Rect{810, 440, 1260, 530}));
    // The F and R buttons share the 90 pixel height of the read-out and meet at 440 + e = 485.
    EXPECT_EQ(p.fButtonRect, (Rect{1262, 440, 1278, 485}));
    EXPECT_EQ(p.rButtonRect, (Rect{1262, 485, 1278, 530}));
    // The dial is a square of side z = 160 that ends at the read-out's right edge: 1260 - 160 =
    // 1100, and 560 + 160 = 720.
    EXPECT_EQ(p.dialRect, (Rect{1100, 560, 1260, 720}));
    EXPECT_EQ(p.buttonColumn1, (Rect{650, 544, 800, 750}));
    EXPECT_EQ(p.buttonColumn2, (Rect{810, 544, 960, 750}));
    EXPECT_EQ(p.volumeRect, (Rect{970, 544, 990, 750}));
    EXPECT_EQ(p.antennaIndicator, (Rect{1240, 2, 1250, 12}));
}

// A width below 600 and a height below 400 are raised to those values, so panelRect can be larger
// than the client area.
TEST(PanelLayoutTest, SmallWindowIsLaidOutAtTheMinimumSize) {
    EXPECT_EQ(computePanelLayout({0, 0, 500, 300}), computePanelLayout({0, 0, 600, 400}));
    EXPECT_EQ(computePanelLayout({0, 0, 500, 300}).panelRect, (Rect{0, 0, 600, 400}));
}

TEST(PanelLayoutTest, PanelPublishesTheLayoutOfItsLastPaint) {
    Receiver receiver;
    test::loadFromRecord(receiver);
    FrontPanel panel(receiver, nullptr, nullptr, nullptr, nullptr);
    panel.setLayout({0, 0, 1280, 800});
    EXPECT_EQ(panel.layout(), computePanelLayout({0, 0, 1280, 800}));
}

} // namespace
} // namespace kv
