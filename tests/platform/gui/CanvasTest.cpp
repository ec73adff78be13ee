#include "platform/gui/Bitmap.h"
#include "platform/gui/Canvas.h"

#include "GuiTestSupport.h"

#include <QEvent>
#include <QPaintEvent>
#include <QRegion>
#include <QFont>
#include <QFontInfo>
#include <QGuiApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <functional>
#include <future>
#include <iostream>
#include <thread>

namespace kv::detail {
QWidget* viewOf(const Window* window);
}

namespace kv {

inline std::ostream& operator<<(std::ostream& out, Color c) {
    return out << "(" << int(c.red) << ", " << int(c.green) << ", " << int(c.blue) << ")";
}

namespace {

constexpr Color kWhite = rgb(255, 255, 255);
constexpr Color kRed = rgb(255, 0, 0);
constexpr Color kBlue = rgb(0, 0, 255);

// A window with a white 240 x 200 client area; a failing test leaves the picture it saw
// as <test name>.png in the working folder (the build folder of the tests).
class CanvasPixels : public ::testing::Test {
protected:
    void SetUp() override {
        test::ensureGuiApplication();
        test::registerTestClass("CanvasTest");
        ASSERT_TRUE(window.create("CanvasTest", "Canvas", {20, 20, 260, 220}));
        window.show(SW_SHOW);
        ASSERT_TRUE(test::pumpUntil([&] { return window.count("size") > 0; }));
        window.update();
    }
    void TearDown() override {
        if (HasFailure()) {
            auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
            std::string path = std::string(info->test_suite_name()) + "." + info->name() + ".png";
            writePng(copySurface(window), path);
            std::cerr << "picture written to " << path << "\n";
        }
    }
    // Expects each point to have its colour.
    void expectPixels(std::initializer_list<std::pair<Point, Color>> points) {
        Bitmap shot = copySurface(window);
        for (auto& [p, c] : points) EXPECT_EQ(shot.at(p.x, p.y), c) << "at (" << p.x << ", " << p.y << ")";
    }
    test::RecordingWindow window;
};

TEST_F(CanvasPixels, LinesExcludeTheirEndPoint) {
    {
        Canvas c(window);
        c.selectPen({kRed});
        c.moveTo(10, 10);
        c.lineTo(20, 10);  // to the right
        c.moveTo(20, 30);
        c.lineTo(10, 30);  // to the left
        c.moveTo(30, 10);
        c.lineTo(30, 20);  // down
        c.moveTo(40, 50);
        c.lineTo(50, 60);  // diagonal
        c.lineTo(60, 60);  // continues from the end of the last one
    }
    expectPixels({{{10, 10}, kRed}, {{19, 10}, kRed}, {{20, 10}, kWhite}, {{9, 10}, kWhite},
                  {{20, 30}, kRed}, {{11, 30}, kRed}, {{10, 30}, kWhite},
                  {{30, 10}, kRed}, {{30, 19}, kRed}, {{30, 20}, kWhite},
                  {{40, 50}, kRed}, {{45, 55}, kRed}, {{49, 59}, kRed}, {{50, 60}, kRed},
                  {{59, 60}, kRed}, {{60, 60}, kWhite}});
}

TEST_F(CanvasPixels, PolylineDrawsItsCornersAndStopsBeforeTheLastPoint) {
    {
        Canvas c(window);
        c.selectPen({kBlue});
        const Point points[] = {{100, 10}, {110, 10}, {110, 20}};
        c.polyline(points);
    }
    expectPixels({{{100, 10}, kBlue}, {{109, 10}, kBlue}, {{110, 10}, kBlue}, {{110, 19}, kBlue},
                  {{110, 20}, kWhite}, {{111, 10}, kWhite}});
}

TEST_F(CanvasPixels, FilledRectanglesExcludeRightAndBottom) {
    {
        Canvas c(window);
        c.fillRect({30, 70, 40, 80}, Brush{kBlue});
        c.setPixel(5, 190, kRed);
    }
    expectPixels({{{30, 70}, kBlue}, {{39, 79}, kBlue}, {{40, 75}, kWhite}, {{35, 80}, kWhite},
                  {{29, 75}, kWhite}, {{35, 69}, kWhite}, {{5, 190}, kRed}, {{6, 190}, kWhite}});
}

TEST_F(CanvasPixels, ShapesAreOutlinedWithThePenAndFilledWithTheBrush) {
    {
        Canvas c(window);
        c.selectPen({kRed});
        c.selectBrush({kBlue});
        c.rectangle(10, 100, 20, 110);
        c.roundRect(30, 100, 60, 120, 10, 10);
        c.ellipse(70, 100, 90, 120);
        c.selectPen(stock::nullPen);
        c.rectangle(100, 100, 110, 110);
        c.selectPen({kRed});
        c.selectBrush(stock::nullBrush);
        c.rectangle(120, 100, 130, 110);
    }
    expectPixels({// rectangle
                  {{10, 100}, kRed}, {{19, 109}, kRed}, {{15, 105}, kBlue}, {{11, 101}, kBlue},
                  {{20, 105}, kWhite}, {{15, 110}, kWhite},
                  // rounded rectangle: straight edges in the pen, corners cut
                  {{45, 100}, kRed}, {{45, 119}, kRed}, {{30, 110}, kRed}, {{59, 110}, kRed},
                  {{45, 110}, kBlue}, {{30, 100}, kWhite}, {{60, 110}, kWhite}, {{45, 120}, kWhite},
                  // ellipse touches its box in the middle of each side
                  {{80, 110}, kBlue}, {{70, 110}, kRed}, {{69, 110}, kWhite}, {{89, 110}, kRed},
                  {{90, 110}, kWhite}, {{80, 100}, kRed}, {{80, 119}, kRed}, {{80, 120}, kWhite},
                  {{70, 100}, kWhite},
                  // null pen: one pixel narrower and lower
                  {{100, 100}, kBlue}, {{108, 108}, kBlue}, {{109, 105}, kWhite}, {{105, 109}, kWhite},
                  // hollow brush: the outline only
                  {{120, 100}, kRed}, {{125, 105}, kWhite}});
}

// A painter may take its own Canvas while the paint pass holds one; each keeps its own
// selected objects and both draw into the same picture.
TEST_F(CanvasPixels, CanvasesNestOnOneThread) {
    window.invalidate(true);
    {
        PaintCanvas pass(window);
        pass.selectPen({kRed});
        {
            Canvas painter(window);
            painter.selectPen({kBlue});
            painter.moveTo(10, 140);
            painter.lineTo(30, 140);
        }
        pass.moveTo(10, 142);
        pass.lineTo(30, 142);
    }
    expectPixels({{{15, 140}, kBlue}, {{15, 142}, kRed}});
}

TEST_F(CanvasPixels, StockObjectsHaveTheirColours) {
    struct Case {
        Brush brush;
        Color expected;
    };
    const Case cases[] = {{stock::grayBrush, rgb(128, 128, 128)}, {stock::dkGrayBrush, rgb(64, 64, 64)},
                          {stock::blackBrush, rgb(0, 0, 0)}, {stock::whiteBrush, rgb(255, 255, 255)}};
    {
        Canvas c(window);
        int x = 0;
        for (const Case& k : cases) {
            c.fillRect({x, 150, x + 10, 160}, k.brush);
            x += 10;
        }
        c.fillRect({0, 165, 100, 185}, Brush{kBlue});
        c.selectPen(stock::whitePen);
        c.moveTo(0, 170);
        c.lineTo(50, 170);
        c.selectPen(stock::blackPen);
        c.moveTo(0, 180);
        c.lineTo(50, 180);
    }
    Bitmap shot = copySurface(window);
    int x = 5;
    for (const Case& k : cases) {
        EXPECT_EQ(shot.at(x, 155), k.expected);
        x += 10;
    }
    EXPECT_EQ(shot.at(10, 170), rgb(255, 255, 255));
    EXPECT_EQ(shot.at(10, 180), rgb(0, 0, 0));
}

// Text: top-left at the given point, transparent background, antialiased in grayscale
// (every pixel a blend of text and background colour in one proportion for all three
// channels), hinted so that the stems of "H" are whole columns of the text colour, and
// the height of a font given in points follows the screen's vertical DPI.
TEST_F(CanvasPixels, TextIsDrawnFromItsTopLeftAntialiasedInGrayscale) {
    const Rect box{100, 130, 230, 195};
    int height = fontHeightForPoints(20, 96);
    {
        Canvas c(window);
        EXPECT_EQ(c.dpiY(), screenDpiY());
        c.fillRect(box, Brush{kBlue});
        c.selectFont({"Arial", height});
        c.setTextColor(kRed);
        c.setBackgroundMode(BackgroundMode::transparent);
        c.textOut(110, 140, "Hg");
    }
    Bitmap shot = copySurface(window);
    int top = 1000, bottom = -1, left = 1000, red = 0, blended = 0;
    std::vector<int> fullInColumn(box.right, 0);
    for (int y = box.top; y < box.bottom; ++y) {
        for (int x = box.left; x < box.right; ++x) {
            Color p = shot.at(x, y);
            // red = a * 255, blue = (1 - a) * 255: one coverage for the whole pixel.
            ASSERT_EQ(p.green, 0) << "at (" << x << ", " << y << ")";
            ASSERT_NEAR(p.red + p.blue, 255, 2) << "a colour fringe at (" << x << ", " << y << ")";
            if (p == kBlue) continue;
            blended += p != kRed;
            if (p.red < 128) continue;  // the glyph's body: at least half covered
            ++red;
            fullInColumn[x] += p == kRed;
            top = std::min(top, y);
            bottom = std::max(bottom, y);
            left = std::min(left, x);
        }
    }
    ASSERT_GT(red, 50);
    EXPECT_GT(blended, 10) << "the edges are smoothed";
    // The cell starts at y = 140: "H" begins a few rows below its top, "g" descends below
    // the baseline, and the whole text stays within one cell height (-height * 1.15).
    EXPECT_GE(top, 140);
    EXPECT_LE(top, 140 + 8);
    EXPECT_LE(bottom, 140 + static_cast<int>(-height * 1.15));
    EXPECT_GE(left, 110);
    EXPECT_LE(left, 113);
    // The left stem of "H": a column of the full text colour over most of the cap height.
    const int capHeight = -height * 7 / 10;
    EXPECT_GE(*std::max_element(fullInColumn.begin() + left, fullInColumn.begin() + left + 4), capHeight * 8 / 10);
}

TEST_F(CanvasPixels, OpaqueTextFillsItsCell) {
    Point extent;
    {
        Canvas c(window);
        c.selectFont({"Arial", fontHeightForPoints(10, 96)});
        c.setBackgroundColor(kBlue);
        c.setTextColor(kRed);
        c.textOut(20, 20, "Kalvendor");
        extent = c.textExtent("Kalvendor");
    }
    EXPECT_GT(extent.x, 40);
    expectPixels({{{20, 20}, kBlue}, {{20 + extent.x - 1, 20 + extent.y - 1}, kBlue},
                  {{20 + extent.x, 20}, kWhite}, {{20, 20 + extent.y}, kWhite}});
}

// The surface has the screen's device pixels (QT_SCALE_FACTOR=2 in the environment: two
// per client pixel, which CTest runs as well), while drawing keeps client coordinates: a
// one-pixel line and a filled box cover exactly the device pixels of their client pixels.
TEST_F(CanvasPixels, SurfaceHasTheScreensDevicePixels) {
    const double factor = qEnvironmentVariableIsSet("QT_SCALE_FACTOR")
                              ? qEnvironmentVariable("QT_SCALE_FACTOR").toDouble()
                              : 1.0;
    const int ratio = static_cast<int>(std::ceil(factor - 0.01));
    ASSERT_EQ(window.pixelRatio(), ratio);
    const Rect client = window.clientRect();
    {
        Canvas c(window);
        EXPECT_EQ(c.bounds(), client);
        c.selectPen({kRed});
        c.moveTo(10, 10);
        c.lineTo(20, 10);
        c.fillRect({30, 30, 40, 35}, Brush{kBlue});
    }
    const Bitmap shot = copySurface(window);
    ASSERT_EQ(shot.width, client.width() * ratio);
    ASSERT_EQ(shot.height, client.height() * ratio);
    auto covered = [&](const Rect& box, Color color) {
        int wrong = 0;
        for (int y = (box.top - 1) * ratio; y < (box.bottom + 1) * ratio; ++y)
            for (int x = (box.left - 1) * ratio; x < (box.right + 1) * ratio; ++x) {
                const bool inside = x >= box.left * ratio && x < box.right * ratio &&
                                    y >= box.top * ratio && y < box.bottom * ratio;
                wrong += (shot.at(x, y) == color) != inside;
            }
        return wrong;
    };
    EXPECT_EQ(covered({10, 10, 20, 11}, kRed), 0);
    EXPECT_EQ(covered({30, 30, 40, 35}, kBlue), 0);
}

TEST(Fonts, ArialIsLiberationSans) {
    test::ensureGuiApplication();
    QFont arial(QStringLiteral("Arial"));
    arial.setPixelSize(11);
    EXPECT_EQ(QFontInfo(arial).family().toStdString(), "Liberation Sans")
        << "install fonts-liberation2: text positions are laid out for Arial's metrics";
}

TEST(Fonts, HeightFromPointsIsMulDivRounded) {
    struct Case {
        int points, dpi, height;
    };
    for (Case c : {Case{8, 96, -11}, Case{15, 96, -20}, Case{7, 96, -9}, Case{10, 120, -17}, Case{8, 72, -8}})
        EXPECT_EQ(fontHeightForPoints(c.points, c.dpi), c.height) << c.points << " pt at " << c.dpi << " dpi";
    EXPECT_EQ(mulDiv(-5, 3, 2), -8) << "halves round away from zero";
    EXPECT_EQ(mulDiv(5, 3, 0), -1);
}

// Counts the paint events of a widget and gathers the areas they were asked to show
// (GUI thread).
class PaintCounter : public QObject {
public:
    std::atomic<int> paints{0};
    QRegion shown;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
            shown += static_cast<QPaintEvent*>(event)->region();
        }
        return false;
    }
};

// The live displays are drawn from the audio input thread: drawing must never wait for
// the GUI thread, and the GUI thread must show the result by itself.
TEST_F(CanvasPixels, AnotherThreadDrawsWithoutWaitingForTheGuiThread) {
    PaintCounter counter;
    detail::viewOf(&window)->installEventFilter(&counter);
    test::pumpUntil([] { return false; }, 50);
    counter.paints = 0;

    // The GUI thread handles no message until the drawing thread is done.
    auto drawn = std::async(std::launch::async, [&] {
        for (int frame = 0; frame < 20; ++frame) {
            Canvas c(window);
            c.fillRect({0, 0, 50, 50}, Brush{frame % 2 ? kRed : kBlue});
        }
        return true;
    });
    ASSERT_EQ(drawn.wait_for(std::chrono::seconds(5)), std::future_status::ready)
        << "the drawing thread waited for the GUI thread";
    EXPECT_EQ(copySurface(window).at(10, 10), kRed);
    EXPECT_TRUE(test::pumpUntil([&] { return counter.paints > 0; })) << "the surface was not shown";
    detail::viewOf(&window)->removeEventFilter(&counter);
}

// The window shows only what changed: what a canvas drew, here or on another thread, and
// what was invalidated.
TEST_F(CanvasPixels, OnlyTheChangedAreaIsShownAgain) {
    PaintCounter counter;
    detail::viewOf(&window)->installEventFilter(&counter);
    struct Case {
        const char* how;
        Rect area;
        std::function<void(const Rect&)> change;
    };
    const auto draw = [&](const Rect& r) {
        Canvas c(window);
        c.fillRect(r, Brush{kRed});
    };
    const Case cases[] = {
        {"drawn on the GUI thread", {10, 10, 30, 20}, draw},
        {"drawn on another thread", {40, 30, 60, 70},
         [&](const Rect& r) {
             std::thread([&] {
                 draw(r);
                 draw({r.left + 5, r.top + 5, r.right - 5, r.bottom - 5});
             }).join();
         }},
        {"invalidated", {5, 50, 25, 60}, [&](const Rect& r) { window.invalidate(r, true); }},
    };
    for (const Case& c : cases) {
        test::pumpUntil([] { return false; }, 50);
        counter.paints = 0;
        counter.shown = QRegion();
        c.change(c.area);
        EXPECT_TRUE(test::pumpUntil([&] { return counter.paints > 0; })) << c.how;
        test::pumpUntil([] { return false; }, 50);
        // The canvas reckons a few pixels round a shape for wide pens and overhanging glyphs.
        const QRect area(c.area.left, c.area.top, c.area.width(), c.area.height());
        const QRect shown = counter.shown.boundingRect();
        EXPECT_TRUE(shown.contains(area)) << c.how;
        EXPECT_TRUE(area.adjusted(-4, -4, 4, 4).contains(shown)) << c.how << ": shown more than changed";
    }
    detail::viewOf(&window)->removeEventFilter(&counter);
}

} // namespace
} // namespace kv
