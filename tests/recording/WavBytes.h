#pragma once
// WAV files as bytes, for the recording tests: an independent chunk walker to check what
// the program wrote, and a builder for the files other programs write (or damage).

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "recording/WavFile.h"
#include "settings/SettingsRecord.h"

namespace kv::test {

// The receiver's settings a recording is written with, as the live record holds them.
inline RecordedSettings recordedFromRecord() {
    return {settings.sampleRate, settings.inputMode, settings.mode, settings.bandwidthHz, settings.centerHz, settings.tunedHz};
}

using Bytes = std::vector<uint8_t>;

inline Bytes readBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline void writeBytes(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline uint32_t u32At(const Bytes& b, size_t at) {
    uint32_t v = 0;
    if (at + 4 <= b.size()) std::memcpy(&v, b.data() + at, 4);
    return v;
}

inline uint16_t u16At(const Bytes& b, size_t at) {
    uint16_t v = 0;
    if (at + 2 <= b.size()) std::memcpy(&v, b.data() + at, 2);
    return v;
}

inline std::string idAt(const Bytes& b, size_t at) {
    return at + 4 <= b.size() ? std::string(reinterpret_cast<const char*>(b.data() + at), 4) : std::string();
}

struct Chunk {
    std::string id;
    uint32_t size;
    size_t body;  // offset of the first byte after the header
};

// The top-level chunks after "RIFF" size "WAVE".
inline std::vector<Chunk> chunksOf(const Bytes& b) {
    std::vector<Chunk> chunks;
    for (size_t at = 12; at + 8 <= b.size();) {
        const uint32_t size = u32At(b, at + 4);
        chunks.push_back({idAt(b, at), size, at + 8});
        at += 8 + size + (size & 1);
    }
    return chunks;
}

inline void put16(Bytes& b, uint16_t v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)}); }
inline void put32(Bytes& b, uint32_t v) {
    b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
}
inline void putId(Bytes& b, const char* id) { b.insert(b.end(), id, id + 4); }

// A chunk with its pad byte after odd-sized data.
inline void putChunk(Bytes& b, const char* id, const Bytes& body) {
    putId(b, id);
    put32(b, uint32_t(body.size()));
    b.insert(b.end(), body.begin(), body.end());
    if (body.size() % 2 != 0) b.push_back(0);
}

inline Bytes formatChunkBody(uint16_t channels, uint32_t rate, uint16_t bits) {
    Bytes f;
    put16(f, 1);
    put16(f, channels);
    put32(f, rate);
    put32(f, rate * channels * bits / 8);
    put16(f, uint16_t(channels * bits / 8));
    put16(f, bits);
    return f;
}

// Frames whose left sample is the frame number (mod 32768) and right its negation.
inline Bytes countingFrames(size_t frames) {
    Bytes d;
    d.reserve(frames * 4);
    for (size_t n = 0; n < frames; ++n) {
        put16(d, uint16_t(n & 0x7fff));
        put16(d, uint16_t(-int16_t(n & 0x7fff)));
    }
    return d;
}

// "RIFF" WAVE around the given chunks (already laid out).
inline Bytes riffWave(const Bytes& chunks) {
    Bytes b;
    putId(b, "RIFF");
    put32(b, uint32_t(chunks.size() + 4));
    putId(b, "WAVE");
    b.insert(b.end(), chunks.begin(), chunks.end());
    return b;
}

inline Bytes plainWav(uint16_t channels, uint32_t rate, uint16_t bits, const Bytes& data) {
    Bytes chunks;
    putChunk(chunks, "fmt ", formatChunkBody(channels, rate, bits));
    putChunk(chunks, "data", data);
    return riffWave(chunks);
}

} // namespace kv::test
