// WAV recording and playback: the cost of writing and of reading one block of 2048
// stereo frames (8192 bytes) against the real-time budget of a block at 48000 Hz
// (42.7 ms). block_time_percent is the share of that budget one block costs.

#include "recording/WavFile.h"
#include "settings/SettingsRecord.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// 2048 frames of two 16-bit channels: 2048 * 2 * 2 = 8192 bytes.
constexpr int kBlockBytes = 8192;
constexpr double kBlockSeconds = 2048.0 / 48000.0;

// The process id in the name keeps two runs at the same time from writing to each other's file,
// and the callers pass different prefixes for writing and reading.
std::string benchFile(const char* name) {
    return (std::filesystem::temp_directory_path() / (std::string(name) + std::to_string(::getpid()) + ".wav")).string();
}

// Takes time from a steady clock, so waiting for the disk counts as well as processor time. For
// example, 1000 blocks in 0.0427 s cost 42.7 us each, which is 0.1 % of a block.
void reportShare(benchmark::State& state, std::chrono::steady_clock::duration elapsed) {
    const double seconds = std::chrono::duration<double>(elapsed).count();
    state.counters["block_time_percent"] = 100.0 * seconds / static_cast<double>(state.iterations()) / kBlockSeconds;
}

void BM_WavWriteBlock(benchmark::State& state) {
    kv::setDefaults();
    const std::string path = benchFile("kv_bench_write");
    kv::WavFile file;
    file.openWrite(path.c_str());
    std::vector<int16_t> block(2 * 2048, 1000);
    int blocks = 0;
    std::chrono::steady_clock::duration elapsed{};
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(file.writeBytes(block.data(), kBlockBytes));
        if (++blocks == 4096) {  // a fresh file every 32 MiB, outside the measured time
            // The running stretch is added before the pause, and start is taken again only after
            // the resume. Closing and reopening the file thus stay out of both this clock and the
            // library's own.
            elapsed += std::chrono::steady_clock::now() - start;
            state.PauseTiming();
            file.close();
            file.openWrite(path.c_str());
            blocks = 0;
            state.ResumeTiming();
            start = std::chrono::steady_clock::now();
        }
    }
    // Adds the stretch since the last file change, or the whole run if there was none. It is taken
    // before close(), so the work of closing is not counted.
    elapsed += std::chrono::steady_clock::now() - start;
    file.close();
    std::filesystem::remove(path);
    reportShare(state, elapsed);
}
BENCHMARK(BM_WavWriteBlock);

void BM_WavReadBlock(benchmark::State& state) {
    kv::setDefaults();
    const std::string path = benchFile("kv_bench_read");
    {
        // The inner scope ends the recording object, closed by then, before the player opens the
        // same path. The 235 blocks hold 235 * 2048 / 48000 = 10.03 s.
        kv::WavFile recording;
        recording.openWrite(path.c_str());
        std::vector<int16_t> block(2 * 2048, 1000);
        for (int i = 0; i < 235; ++i) recording.writeBytes(block.data(), kBlockBytes);  // 10 s
        recording.close();
    }
    kv::WavFile player;
    player.openRead(path.c_str());
    std::vector<int16_t> out(2 * 2048);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(player.readBytes(out.data(), kBlockBytes));
        benchmark::ClobberMemory();
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    player.close();
    std::filesystem::remove(path);
    reportShare(state, elapsed);
}
BENCHMARK(BM_WavReadBlock);

} // namespace
