// The web receiver's work per listener for one captured buffer of the simulated band
// (42.7 ms at 48000 Hz): the listener's own chain from the buffer's shared transform on,
// the audio brought to its rate and encoded as Opus, and its waterfall row, by mode.
// "listeners_per_core" is how many listeners one core keeps up with at that cost;
// "audio_kbps" the Opus stream's rate. The shared parts, made once per buffer for
// everyone, are BM_WebCaptureSpectrum (the block's transform) and BM_WebWaterfallShared
// (one waterfall transform per row).

#include <benchmark/benchmark.h>

#include <vector>

#include "dsp/Modes.h"
#include "dsp/receive/CaptureSpectrum.h"
#include "sim/SimulatedQ210.h"
#include "sim/StationTable.h"
#include "web/ListenerRadio.h"
#include "web/WaterfallRows.h"

namespace {

constexpr int kRate = 48000;
constexpr int kBuffers = 64;

std::vector<kv::web::CaptureSlot> band() {
    kv::sim::SimulatedQ210 rx(kRate, kv::sim::stationTable());
    std::vector<kv::web::CaptureSlot> slots(kBuffers);
    for (kv::web::CaptureSlot& s : slots) {
        rx.capture(s.frames, kv::kBlockSize);
        s.shared.sampleRate = kRate;
        s.shared.inputMode = 0;
        s.shared.centreHz = static_cast<int32_t>(kv::sim::SimulatedQ210::kPowerOnLoHz);
    }
    return slots;
}

// The shared transform of every buffer of the band, in order.
std::vector<std::vector<kv::ComplexD>> spectra(const std::vector<kv::web::CaptureSlot>& slots) {
    kv::CaptureSpectrum capture;
    std::vector<std::vector<kv::ComplexD>> out;
    for (const kv::web::CaptureSlot& s : slots) {
        capture.transform(s.frames, s.shared.correction());
        out.emplace_back(capture.bins, capture.bins + kv::kFftSize);
    }
    return out;
}

void BM_WebListener(benchmark::State& state) {
    const int mode = static_cast<int>(state.range(0));
    const bool stereo = state.range(1) != 0;
    static const std::vector<kv::web::CaptureSlot> slots = band();
    static const std::vector<std::vector<kv::ComplexD>> bins = spectra(slots);
    kv::web::ListenerRadio radio(slots[0].shared);
    radio.receiver().setMode(mode);
    radio.receiver().setFixedBandTuning(7000000, slots[0].shared.centreHz);
    std::vector<std::vector<uint8_t>> messages;
    std::vector<uint8_t> row;
    kv::web::WaterfallRows rows;
    rows.add(slots[0].frames, kRate, 0, kv::IqCorrection{});
    std::size_t bytes = 0, buffers = 0, i = 0;
    for (auto _ : state) {
        messages.clear();
        const std::size_t k = i++ % kBuffers;
        radio.process(slots[k].shared, bins[k].data(), kv::web::Codec::Opus, stereo, messages);
        rows.row(1024, row);  // a row for every buffer: more than the 10 a second sent
        for (const auto& m : messages) bytes += m.size();
        ++buffers;
        benchmark::DoNotOptimize(row.data());
    }
    const double bufferSeconds = static_cast<double>(kv::kBlockSize) / kRate;
    state.counters["listeners_per_core"] =
        benchmark::Counter(bufferSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["audio_kbps"] = 8.0 * static_cast<double>(bytes) / (static_cast<double>(buffers) * bufferSeconds) / 1000.0;
}
BENCHMARK(BM_WebListener)
    ->ArgNames({"mode", "stereo"})
    ->Args({kv::kModeUsb, 0})
    ->Args({kv::kModeLsb, 0})
    ->Args({kv::kModeCw, 0})
    ->Args({kv::kModeAm, 0})
    ->Args({kv::kModeAmSync, 0})
    ->Args({kv::kModeFm, 0})
    ->Args({kv::kModeCquam, 1})
    ->Unit(benchmark::kMicrosecond);

void BM_WebWaterfallShared(benchmark::State& state) {
    static const std::vector<kv::web::CaptureSlot> slots = band();
    kv::web::WaterfallRows rows;
    std::size_t i = 0;
    for (auto _ : state) {
        // Every call makes a row (a tenth of a second of capture at a time).
        for (int k = 0; k < 3; ++k) benchmark::DoNotOptimize(rows.add(slots[i++ % kBuffers].frames, kRate, 0, kv::IqCorrection{}));
    }
}
BENCHMARK(BM_WebWaterfallShared)->Unit(benchmark::kMicrosecond);

void BM_WebCaptureSpectrum(benchmark::State& state) {
    static const std::vector<kv::web::CaptureSlot> slots = band();
    kv::CaptureSpectrum capture;
    std::size_t i = 0;
    for (auto _ : state) {
        const kv::web::CaptureSlot& s = slots[i++ % kBuffers];
        capture.transform(s.frames, s.shared.correction());
        benchmark::DoNotOptimize(capture.bins);
    }
}
BENCHMARK(BM_WebCaptureSpectrum)->Unit(benchmark::kMicrosecond);

} // namespace
