// One display frame painted on the GUI thread, as the program does for every captured
// buffer: the panadapter (spectrum, pass band, grid, marker, input level) and the filter
// box with the output spectrum, the envelope, the AGC bar and the S-meter, then the
// window shows the changed rectangles. The figure to compare: frames per 2048-sample
// block at 48000 Hz (42.7 ms).

#include <benchmark/benchmark.h>

#include <chrono>
#include <random>

#include "BenchGui.h"
#include "dsp/Modes.h"
#include "dsp/receive/DisplayFrame.h"
#include "panel/FrontPanel.h"
#include "panel/LiveFrame.h"
#include "panel/render/LivePainter.h"
#include "panel/render/PanelPainter.h"
#include "platform/gui/Application.h"
#include "platform/gui/Window.h"
#include "platform/gui/WindowClass.h"
#include "settings/SettingsRecord.h"

namespace kv {
namespace {

void fillSpectrum(ComplexD* bins, unsigned seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, 3000.0);
    for (int i = 0; i < kFftSize; ++i) bins[i] = {noise(rng), noise(rng)};
    bins[100] = {4.0e6, 0.0};  // a carrier
}

void BM_PanelLiveFrame(benchmark::State& state) {
    bench::ensureGuiApplication();
    setDefaults(settings);
    Receiver receiver;  // 48000 Hz, USB
    registerWindowClass({"KvPanelBench"});
    Window window;
    window.create("KvPanelBench", "bench", {0, 0, 820, 620});
    window.show(SW_SHOW);
    processPendingMessages();
    FrontPanel panel(receiver, &window, nullptr, nullptr, nullptr);
    PanelPainter painter(panel);
    LivePainter live(panel, painter);
    painter.paintPanel();
    processPendingMessages();

    static DisplayFrame frame;
    fillSpectrum(frame.panadapter.spectrum, 1);
    fillSpectrum(frame.output.spectrum, 2);
    frame.panadapter.inputLevel = 12000;
    frame.output.agcGain = 20.0;
    frame.output.signalLevel = 300.0;
    DisplayFrameCursor painted;
    uint32_t number = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        frame.panadapter.frame = frame.output.frame = ++number;
        paintDisplayFrame(panel, frame, painted);
        processPendingMessages();  // the window shows what changed
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["frames_per_block"] =
        static_cast<double>(state.iterations()) * (2048.0 / 48000.0) / seconds;
    window.destroy();
    processPendingMessages();
}
BENCHMARK(BM_PanelLiveFrame)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace kv
