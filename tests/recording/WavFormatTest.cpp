// The reading rules of WAV files on their own, without settings: every refusal names its
// reason, and a file the player takes gives its sample data and settings block.

// GCC 12 at -O3 takes the byte builders' first insert into a fresh vector for an overflow.
#pragma GCC diagnostic ignored "-Wstringop-overflow"

#include "recording/WavFormat.h"

#include "WavBytes.h"
#include "tests/settings/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace kv {
namespace {

using test::Bytes;

// A good 48000 Hz file with a 16-bit value or a chunk id at `offset` changed.
Bytes patched(size_t offset, const char* id, uint16_t value = 0) {
    Bytes b = test::plainWav(2, 48000, 16, test::countingFrames(1000));
    if (id != nullptr) std::copy(id, id + 4, b.begin() + long(offset));
    else b[offset] = uint8_t(value), b[offset + 1] = uint8_t(value >> 8);
    return b;
}

TEST(WavFormatTest, EachRefusalNamesItsReason) {
    test::TempFolder folder;
    // The layout of plainWav: "fmt " at 12 (size at 16, tag 20, channels 22, rate 24,
    // bits 34), "data" at 36.
    const struct {
        const char* name;
        Bytes bytes;
        const char* reason;
    } cases[] = {
        {"mono", patched(22, nullptr, 1), "1 channel(s), not stereo"},
        {"8-bit", patched(34, nullptr, 8), "8-bit samples, not 16-bit"},
        {"12001 Hz", patched(24, nullptr, 12001), "sample rate 12001 Hz is not 48000, 44100, 22050 or 11025 Hz"},
        {"float", patched(20, nullptr, 3), "not PCM (format tag 3)"},
        {"short format", patched(16, nullptr, 14), "format chunk shorter than 16 bytes"},
        {"no data chunk", patched(36, "junk"), "no data chunk"},
        {"no format chunk", patched(12, "junk"), "no format chunk"},
        {"empty data", test::plainWav(2, 48000, 16, {}), "no samples in the data chunk"},
        {"not RIFF", Bytes(100, 'x'), "not a RIFF/WAVE file"},
    };
    for (const auto& c : cases) {
        const auto path = folder.path() / "refused.wav";
        test::writeBytes(path, c.bytes);
        RiffFile file;
        WavLayout layout;
        std::string reason;
        EXPECT_FALSE(openWavForReading(file, path.c_str(), layout, reason)) << c.name;
        EXPECT_EQ(reason, c.reason) << c.name;
        EXPECT_FALSE(file.isOpen()) << c.name;
    }
    RiffFile file;
    WavLayout layout;
    std::string reason;
    EXPECT_FALSE(openWavForReading(file, (folder.path() / "missing.wav").c_str(), layout, reason));
    EXPECT_EQ(reason, "cannot open: No such file or directory");
}

TEST(WavFormatTest, TakenFileGivesItsWholeFramesAndTheSettingsBlockBeforeTheData) {
    test::TempFolder folder;
    Bytes block;
    for (int32_t v : {0, 7000000, 3000, 2, 22050}) test::put32(block, uint32_t(v));
    block.resize(56, 0);
    Bytes info = {'I', 'N', 'F', 'O'};
    test::putChunk(info, "ISFT", Bytes(7, 'k'));
    test::putChunk(info, "ICMT", block);
    Bytes chunks;
    test::putChunk(chunks, "fmt ", test::formatChunkBody(2, 22050, 16));
    test::putChunk(chunks, "LIST", info);
    Bytes data = test::countingFrames(100);
    data.push_back(9); // a partial frame at the end
    test::putChunk(chunks, "data", data);
    const auto path = folder.path() / "taken.wav";
    test::writeBytes(path, test::riffWave(chunks));

    RiffFile file;
    WavLayout layout;
    std::string reason;
    ASSERT_TRUE(openWavForReading(file, path.c_str(), layout, reason)) << reason;
    EXPECT_EQ(layout.sampleRate, 22050);
    EXPECT_EQ(layout.dataBytes, 400u);
    EXPECT_EQ(layout.dataStart, int64_t(12 + 24 + 8 + info.size() + 8));
    ASSERT_TRUE(layout.hasBlock);
    EXPECT_EQ(layout.block.centerHz, 7000000);
    EXPECT_EQ(layout.block.mode, 2);
    EXPECT_TRUE(acceptableWavHeader(layout.block));
}

} // namespace
} // namespace kv
