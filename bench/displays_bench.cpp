// One block drawn by each auxiliary display window, at the default window size and at a
// large one: the level trace, the input waterfall, the output waterfall (its own 4096-point
// spectrum included) and the oscilloscope. The figure to compare: the budget of one
// 2048-sample block at 48000 Hz (42.7 ms), of which all four windows together should take
// no more than 2 % (0.85 ms).

#include "displays/LevelTraceView.h"
#include "displays/OutputWaterfallView.h"
#include "displays/ScopeView.h"
#include "displays/WaterfallView.h"
#include "BenchGui.h"
#include "platform/gui/Application.h"
#include "platform/gui/WindowClass.h"
#include "resources/Menus.h"
#include "settings/SettingsRecord.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

namespace {

using namespace kv;

template <class View>
std::unique_ptr<View> openView(int width, int height) {
    kv::bench::ensureGuiApplication();
    static bool defaults = [] {
        setDefaults();
        settings.sampleRate = 48000;
        return true;
    }();
    (void)defaults;
    static AuxWindowState state;  // fresh: every window at its first-start place and choices
    auto view = std::make_unique<View>(state, nullptr);
    const char* name = view->kind().className;
    unregisterWindowClass(name);
    registerWindowClass({name, findMenuResource(name)});
    view->create(name, name, {0, 0, width, height});
    view->show(SW_SHOW);
    processPendingMessages();
    view->update();
    return view;
}

// Lays a SpectrumFeed over a zero-filled byte vector, the form deliver() takes. The fixed seed
// gives the same noise, and so the same picture to draw, on every run.
std::vector<uint8_t> spectrumRecord() {
    std::vector<uint8_t> bytes(sizeof(SpectrumFeed));
    auto* feed = reinterpret_cast<SpectrumFeed*>(bytes.data());
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0, 30);
    for (int k = 0; k < kFftSize; ++k) feed->bins[k] = {noise(random), noise(random)};
    // The two strong lines are set after the noise loop, which would otherwise overwrite them. At
    // 40000 and 20000 they stand far above noise with a deviation of 30.
    feed->bins[200] = {40000, 0};
    feed->bins[3500] = {20000, 0};
    for (int i = 0; i < kExtremePairs; ++i) feed->extremes[i] = {3000.0 + 100 * i, -3000.0 - 100 * i};
    return bytes;
}

std::vector<uint8_t> outputRecord() {
    std::vector<uint8_t> bytes(sizeof(OutputWaterfallFeed));
    auto* feed = reinterpret_cast<OutputWaterfallFeed*>(bytes.data());
    // The loop includes kFftSize itself, so it writes kFftSize + 1 samples. A 1200 Hz tone at 6000
    // samples per second repeats every 5 samples.
    for (int i = 0; i <= kFftSize; ++i) feed->samples[i] = {8000 * std::sin(2 * std::numbers::pi * 1200 * i / 6000.0), 0};
    return bytes;
}

std::vector<uint8_t> scopeRecord() {
    std::vector<uint8_t> bytes(sizeof(ScopeFeed));
    auto* feed = reinterpret_cast<ScopeFeed*>(bytes.data());
    // At 48000 Hz the 1200 Hz tone takes 40 samples a cycle, so the first peak of 12000 falls at i
    // = 10.
    for (int i = 0; i < kBlockSize; ++i) feed->samples[i] = 12000 * std::sin(2 * std::numbers::pi * 1200 * i / 48000.0);
    return bytes;
}

// The share of one block's playing time (2048 / 48000 s) a block's drawing takes, in %.
void report(benchmark::State& state) {
    // kIsRate divides by the run time and kInvert takes the reciprocal, which leaves 100 * (time
    // per block) / 0.0427 s. A block drawn in 0.427 ms shows as 1.
    state.counters["blockBudgetShare%"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * (2048.0 / 48000.0) / 100.0,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_LevelTraceBlock(benchmark::State& state) {
    auto view = openView<LevelTraceView>(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const std::vector<uint8_t> none;
    int32_t level = 400000;
    for (auto _ : state) {
        // Alternates the level so that no two successive blocks bring the same value; the first
        // one delivered is 700000.
        level = level == 400000 ? 700000 : 400000;
        view->deliver(level, none);
    }
    report(state);
}

void BM_WaterfallBlock(benchmark::State& state) {
    auto view = openView<WaterfallView>(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const auto record = spectrumRecord();
    for (auto _ : state) view->deliver(0, record);
    report(state);
}

void BM_OutputWaterfallBlock(benchmark::State& state) {
    auto view = openView<OutputWaterfallView>(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const auto record = outputRecord();
    for (auto _ : state) view->deliver(0, record);
    report(state);
}

void BM_ScopeBlock(benchmark::State& state) {
    auto view = openView<ScopeView>(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const auto record = scopeRecord();
    for (auto _ : state) view->deliver(0, record);
    report(state);
}

} // namespace

BENCHMARK(BM_LevelTraceBlock)->Args({550, 450})->Args({1280, 1000});
BENCHMARK(BM_WaterfallBlock)->Args({550, 450})->Args({1280, 1000});
BENCHMARK(BM_OutputWaterfallBlock)->Args({550, 450})->Args({1280, 1000});
BENCHMARK(BM_ScopeBlock)->Args({550, 450})->Args({1280, 1000});
