// Drawing a panadapter frame on a window's surface, as the live displays do for every
// captured buffer: three background bands, an 11-row grid and its kHz columns, the
// tuning marker, a 750-point trace, the alert text and the input level bar. The figure to
// compare: how many frames fit into the playing time of one 2048-sample block at 48000 Hz
// (42.7 ms), the budget the whole receive chain shares.

#include "BenchGui.h"
#include "platform/gui/Application.h"
#include "platform/gui/Canvas.h"
#include "platform/gui/Window.h"
#include "platform/gui/WindowClass.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <vector>

namespace {

// The application lives as long as the process (it is never torn down under the runs).
kv::Window& panadapterWindow() {
    static kv::Window* window = [] {
        kv::bench::ensureGuiApplication();
        kv::registerWindowClass({"KvCanvasBench"});
        auto* w = new kv::Window;
        w->create("KvCanvasBench", "bench", {0, 0, 820, 620});
        w->show(kv::SW_SHOW);
        kv::processPendingMessages();
        return w;
    }();
    return *window;
}

void line(kv::Canvas& c, int x0, int y0, int x1, int y1) {
    c.moveTo(x0, y0);
    c.lineTo(x1, y1);
}

void drawPanadapterFrame(kv::Window& window, const std::vector<kv::Point>& trace) {
    using namespace kv;
    const Rect s{25, 40, 775, 240};
    Canvas c(window);
    c.fillRect({s.left, s.top, 380, s.bottom}, stock::dkGrayBrush);
    c.fillRect({420, s.top, s.right, s.bottom}, stock::dkGrayBrush);
    c.fillRect({380, s.top, 420, s.bottom}, stock::blackBrush);
    c.selectPen({rgb(10, 60, 10)});
    for (int y = s.top; y < s.bottom; y += (s.bottom - s.top) / 11) line(c, s.left, y, s.right, y);
    for (int x = s.left + 16; x < s.right; x += 50) line(c, x, s.top, x, s.bottom);
    c.selectPen({rgb(220, 230, 0)});
    line(c, 400, s.top, 400, s.bottom);
    c.selectPen({rgb(10, 220, 255)});
    c.polyline(trace);
    c.selectFont({"Arial", fontHeightForPoints(15, c.dpiY())});
    c.setBackgroundMode(BackgroundMode::transparent);
    c.setTextColor(rgb(255, 80, 0));
    c.textOut(s.left + 20, s.top + 20, "OVERLOAD ");
    c.selectPen({rgb(255, 64, 0)});
    line(c, s.right - 2, s.bottom - 120, s.right - 2, s.bottom - 1);
    line(c, s.right - 1, s.bottom - 120, s.right - 1, s.bottom - 1);
}

void BM_PanadapterFrame(benchmark::State& state) {
    kv::Window& window = panadapterWindow();
    std::vector<kv::Point> trace;
    for (int x = 0; x < 750; ++x) trace.push_back({25 + x, 60 + (x * 37) % 170});
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) drawPanadapterFrame(window, trace);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["frames_per_block"] =
        static_cast<double>(state.iterations()) * (2048.0 / 48000.0) / seconds;
}
BENCHMARK(BM_PanadapterFrame);

} // namespace
