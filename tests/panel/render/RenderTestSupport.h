#pragma once
// What the panel rendering tests share: a panel window of a chosen client size with the
// front panel model and both painters attached, the live settings at their defaults, and
// a reader of drawn text. Text is found by rendering the expected characters in the same
// font and colour on a scratch window, over the background found where the text is looked
// for, and matching that reference pixel for pixel, the smoothed edge pixels included. A failing test leaves the picture it saw as <suite>.<test>.png in the
// working folder (the build folder of the tests).

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "panel/FrontPanel.h"
#include "tests/support/ReceiverFromRecord.h"
#include "panel/render/LivePainter.h"
#include "panel/render/PanelDrawing.h"
#include "panel/render/PanelPainter.h"
#include "platform/gui/Application.h"
#include "platform/gui/Bitmap.h"
#include "platform/gui/Canvas.h"
#include "platform/gui/Window.h"
#include "platform/gui/WindowClass.h"
#include "settings/SettingsRecord.h"

namespace kv {

inline std::ostream& operator<<(std::ostream& out, Color c) {
    return out << "(" << int(c.red) << ", " << int(c.green) << ", " << int(c.blue) << ")";
}
inline std::ostream& operator<<(std::ostream& out, const Rect& r) {
    return out << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "}";
}
inline std::ostream& operator<<(std::ostream& out, Point p) {
    return out << "(" << p.x << ", " << p.y << ")";
}

namespace test {

inline constexpr char kPanelClass[] = "KvPanelRenderTest";

inline void ensureGui() {
    static int argc = 1;
    static char name[] = "kv_panel_render_tests";
    static char* argv[] = {name, nullptr};
    static GuiApplication* application = new GuiApplication(argc, argv);
    (void)application;
    if (!findWindowClass(kPanelClass)) registerWindowClass({kPanelClass, nullptr, kWindowColor});
}

// Handles messages until `done` holds or two seconds pass.
template <class Done>
bool pumpUntil(Done done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!done() && std::chrono::steady_clock::now() < end) {
        processPendingMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}

// The main window as far as painting goes: its paint pass paints the panel.
class PanelWindow : public Window {
public:
    ~PanelWindow() override { destroy(); }
    PanelPainter* painter = nullptr;

protected:
    void onPaint() override {
        if (painter) painter->paintPanel();
        else Window::onPaint();
    }
};

// A window of `width` x `height` client pixels with a panel built from the live settings.
struct PanelRig {
    PanelWindow window;
    Receiver receiver;  // the panel's, built from the live settings
    std::unique_ptr<FrontPanel> panel;
    std::unique_ptr<PanelPainter> painter;
    std::unique_ptr<LivePainter> live;

    PanelRig(int width, int height) {
        ensureGui();
        EXPECT_TRUE(window.create(kPanelClass, "Kalvendor", {0, 0, width, height}));
        window.show(SW_SHOW);
        // The outer rectangle includes the frame: grow it until the client area fits.
        pumpUntil([&] { return window.clientRect().width() > 0; });
        const Rect client = window.clientRect();
        window.setWindowRect({0, 0, 2 * width - client.width(), 2 * height - client.height()});
        pumpUntil([&] { return window.clientRect() == Rect{0, 0, width, height}; });
        EXPECT_EQ(window.clientRect(), (Rect{0, 0, width, height}));
        loadFromRecord(receiver);
        panel = std::make_unique<FrontPanel>(receiver, &window, nullptr, nullptr, nullptr);
        painter = std::make_unique<PanelPainter>(*panel);
        live = std::make_unique<LivePainter>(*panel, *painter);
        window.painter = painter.get();
    }
    // One paint pass, as the window system asks for it.
    void paint() {
        window.invalidate(true);
        window.update();
    }
    Bitmap shot() { return copySurface(window); }
    PanelLayout layout() const { return panel->layout(); }
};

// A text as drawn in "Arial" of `points` in `color`: its bounding box, where that box
// lies relative to the point the text is drawn at, and how much of each pixel of the box
// the glyphs cover (0 to 1: the smoothed edges are partly covered).
struct TextInk {
    int width = 0, height = 0;
    int dx = 0, dy = 0;  // box corner minus drawing origin
    std::vector<double> coverage;
    double at(int x, int y) const { return coverage[static_cast<size_t>(y) * width + x]; }
};

// How far `p` lies from `from` towards `to`: 0 at `from`, 1 at `to` (the projection on
// the line between the two colours), or -1 when `p` is no blend of the two.
inline double towards(Color p, Color from, Color to) {
    const double d[3] = {double(to.red - from.red), double(to.green - from.green), double(to.blue - from.blue)};
    const double v[3] = {double(p.red - from.red), double(p.green - from.green), double(p.blue - from.blue)};
    const double length2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    if (length2 == 0) return -1;
    const double a = (v[0] * d[0] + v[1] * d[1] + v[2] * d[2]) / length2;
    double off2 = 0;
    for (int k = 0; k < 3; ++k) off2 += (v[k] - a * d[k]) * (v[k] - a * d[k]);
    return off2 < 0.1 * length2 ? a : -1;
}

inline TextInk renderInk(std::string_view text, int points, Color color) {
    ensureGui();
    // Lives as long as the process, like the application (never torn down after it).
    static PanelWindow& scratch = *new PanelWindow;
    if (!scratch.exists()) {
        EXPECT_TRUE(scratch.create(kPanelClass, "scratch", {0, 0, 700, 200}));
        scratch.show(SW_SHOW);
        pumpUntil([&] { return scratch.clientRect().width() > 600; });
    }
    // Over a background far from the text colour, so that every edge pixel shows.
    const Color background = color.red + color.green + color.blue > 384 ? rgb(0, 0, 0) : rgb(255, 255, 255);
    constexpr int kOriginX = 40, kOriginY = 40;
    {
        Canvas canvas(scratch);
        canvas.fillRect(canvas.bounds(), Brush{background});
        canvas.selectFont(render::arialPoints(canvas, points));
        canvas.setBackgroundMode(BackgroundMode::transparent);
        canvas.setTextColor(color);
        canvas.textOut(kOriginX, kOriginY, text);
    }
    const Bitmap shot = copySurface(scratch);
    int left = shot.width, top = shot.height, right = -1, bottom = -1;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x)
            if (shot.at(x, y) != background) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    TextInk ink;
    if (right < 0) return ink;
    ink.width = right - left + 1;
    ink.height = bottom - top + 1;
    ink.dx = left - kOriginX;
    ink.dy = top - kOriginY;
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x)
            ink.coverage.push_back(std::clamp(towards(shot.at(x, y), background, color), 0.0, 1.0));
    return ink;
}

// How much of the surroundings of a text must be free of its ink: nothing, two columns
// on either side (so that "0" is not found inside "10" or "20"), or those and the rows
// above and below.
enum class Margin { none, sides, ring };

// The drawing origins at which `text` of `points` in `color` appears inside `region`,
// compared by its bounding box over the background found there (the colour just outside
// the box's top-left corner): every pixel the glyphs mostly cover lies nearer the text
// colour than the background, every pixel they barely touch, and every pixel of the
// margin, nearer the background; the pixels in between, blends that depend on what lay
// below, may be anything.
inline std::vector<Point> findText(const Bitmap& shot, const Rect& region, std::string_view text,
                                   int points, Color color, Margin margin = Margin::sides) {
    const TextInk ink = renderInk(text, points, color);
    std::vector<Point> found;
    if (ink.width == 0) return found;
    auto inShot = [&](int x, int y) { return x >= 0 && y >= 0 && x < shot.width && y < shot.height; };
    const int across = margin == Margin::none ? 0 : 2;
    const int above = margin == Margin::ring ? 1 : 0;
    for (int top = region.top; top + ink.height <= region.bottom; ++top)
        for (int left = region.left; left + ink.width <= region.right; ++left) {
            if (!inShot(left - 1, top - 1)) continue;
            const Color background = shot.at(left - 1, top - 1);
            if (background == color) continue;
            bool match = true;
            for (int y = -above; match && y < ink.height + above; ++y)
                for (int x = -across; match && x < ink.width + across; ++x) {
                    const bool inside = x >= 0 && y >= 0 && x < ink.width && y < ink.height;
                    const double c = inside ? ink.at(x, y) : 0.0;
                    if (c > 0.25 && c < 0.75) continue;
                    const bool inked = inShot(left + x, top + y) &&
                                       towards(shot.at(left + x, top + y), background, color) > 0.5;
                    match = inked == (c >= 0.75);
                }
            if (match) found.push_back({left - ink.dx, top - ink.dy});
        }
    return found;
}

// Reads single glyphs of `alphabet` drawn one by one in `region`, left to right.
inline std::string readGlyphs(const Bitmap& shot, const Rect& region, int points, Color color,
                              std::string_view alphabet) {
    std::vector<std::pair<int, char>> glyphs;
    for (char c : alphabet)
        for (Point p : findText(shot, region, std::string_view(&c, 1), points, color, Margin::ring))
            glyphs.push_back({p.x, c});
    std::sort(glyphs.begin(), glyphs.end());
    std::string text;
    for (auto& g : glyphs) text += g.second;
    return text;
}

inline bool anyPixel(const Bitmap& shot, const Rect& region, Color color) {
    for (int y = std::max(region.top, 0); y < std::min(region.bottom, shot.height); ++y)
        for (int x = std::max(region.left, 0); x < std::min(region.right, shot.width); ++x)
            if (shot.at(x, y) == color) return true;
    return false;
}

// Live settings at their defaults for every test, and the picture of a failing one.
class RenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        setDefaults(settings);
        settings.referenceTrimHz = 0.0;
    }
    void TearDown() override {
        if (HasFailure() && lastShot.width > 0) {
            auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
            const std::string path =
                std::string(info->test_suite_name()) + "." + info->name() + ".png";
            writePng(lastShot, path);
            std::cerr << "picture written to " << path << "\n";
        }
    }
    // Takes the rig's picture and keeps it for the failure report.
    Bitmap shoot(PanelRig& rig) { return lastShot = rig.shot(); }
    Bitmap lastShot;
};

} // namespace test
} // namespace kv
