#pragma once
// Real recordings for the receive chain tests: a small 16-bit stereo PCM WAV reader of
// our own, and the wave player's port over one file in memory.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dsp/receive/ReceivePorts.h"

namespace kv {

// A 16-bit stereo PCM WAV file in memory (a small reader of our own for the tests).
struct WavData {
    int rate = 0;
    std::vector<int16_t> frames;  // interleaved L, R
};

inline bool readWav(const std::string& path, WavData& wav) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
        return false;
    auto u16 = [&](std::size_t at) { uint16_t v; std::memcpy(&v, &bytes[at], 2); return v; };
    auto u32 = [&](std::size_t at) { uint32_t v; std::memcpy(&v, &bytes[at], 4); return v; };
    bool formatOk = false;
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const uint32_t size = u32(at + 4);
        const std::size_t body = at + 8;
        if (std::memcmp(&bytes[at], "fmt ", 4) == 0 && size >= 16) {
            formatOk = u16(body) == 1 && u16(body + 2) == 2 && u16(body + 14) == 16;
            wav.rate = static_cast<int>(u32(body + 4));
        } else if (std::memcmp(&bytes[at], "data", 4) == 0 && formatOk) {
            const std::size_t n = std::min<std::size_t>(size, bytes.size() - body) / 2;
            const std::size_t old = wav.frames.size();
            wav.frames.resize(old + n);
            std::memcpy(wav.frames.data() + old, &bytes[body], n * 2);
        }
        at = body + size + (size & 1);
    }
    return formatOk && !wav.frames.empty();
}

class WavSource : public IqFileSource {
public:
    explicit WavSource(const WavData& wav) : wav_(wav) {}
    bool isPlaying() const override { return position_ * 2 < wav_.frames.size(); }
    int readFrames(int16_t* stereo, int frames) override {
        const std::size_t left = wav_.frames.size() / 2 - position_;
        const int n = static_cast<int>(std::min<std::size_t>(left, frames));
        std::memcpy(stereo, wav_.frames.data() + 2 * position_, n * 4);
        position_ += n;
        return n;
    }
    void blockPlayed() override { ++blocks; }
    int blocks = 0;

private:
    const WavData& wav_;
    std::size_t position_ = 0;
};

// A recording of the project's test data (tests/data/real), else of the shared data
// folder beside the source tree; empty when neither has it (the test then skips).
inline WavData loadRecording(const char* name) {
    WavData wav;
    if (!readWav(std::string(KV_SOURCE_DIR) + "/tests/data/real/" + name, wav))
        readWav(std::string(KV_SHARED_DATA_DIR) + "/real/" + name, wav);
    return wav;
}

} // namespace kv
