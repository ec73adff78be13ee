// The WAV file class: what a recording looks like on disk (sizes, the INFO list byte for
// byte, sizes kept up to date while recording, a write error), reading back with the
// settings block applied once and only when it holds values the program accepts, the
// formats that are refused, damaged sizes, the transport states and the player's texts,
// and a close that never overlaps a write.

#include "recording/WavFile.h"

#include "WavBytes.h"
#include "settings/SettingsRecord.h"
#include "tests/settings/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace kv {
namespace {

using test::Bytes;

constexpr int kBlockBytes = 8192;

void recordSettings() {
    setDefaults();
    settings.sampleRate = 48000;
    settings.inputMode = 0;
    settings.centerHz = 6995000;
    settings.tunedHz = 7000000;
    settings.bandwidthHz = 2000;
    settings.mode = 3;
}

// Writes `bytes` of counting frames in blocks of 8192.
void writeFrames(WavFile& file, size_t bytes) {
    const Bytes data = test::countingFrames(bytes / 4);
    for (size_t at = 0; at < data.size(); at += kBlockBytes)
        ASSERT_TRUE(file.writeBytes(data.data() + at, int(std::min<size_t>(kBlockBytes, data.size() - at))));
}

// The INFO list as its layout rules give it, written out independently of the program.
Bytes expectedInfoList(const WavHeader& h, int32_t tunedHz) {
    auto text = [](const std::string& t) {
        Bytes b(t.begin(), t.end());
        b.resize(t.size() / 4 * 4 + 4, 0);  // 1 to 4 zero bytes, the first the terminator
        return b;
    };
    char s[64];
    Bytes items;
    test::putChunk(items, "ISFT", Bytes{'K','a','l','v','e','n','d','o','r',' ','V','e','r',' ','0','.','9','9','a'});
    std::snprintf(s, sizeof s, "RX FREQ %d Hz  ", h.centerHz);
    test::putChunk(items, "IART", text(s));
    std::snprintf(s, sizeof s, "END  DATE %.4d:%.2d:%.2d", h.end.year, h.end.month, h.end.day);
    test::putChunk(items, "IENG", text(s));
    test::putChunk(items, "ICOP", text("(c)"));
    std::snprintf(s, sizeof s, "END  TIME %.2d:%.2d:%.2d", h.end.hour, h.end.minute, h.end.second);
    test::putChunk(items, "ITCH", text(s));
    std::snprintf(s, sizeof s, "START DATE %.4d:%.2d:%.2d", h.start.year, h.start.month, h.start.day);
    test::putChunk(items, "ISRF", text(s));
    std::snprintf(s, sizeof s, "START TIME %.2d:%.2d:%.2d", h.start.hour, h.start.minute, h.start.second);
    test::putChunk(items, "IMED", text(s));
    test::putChunk(items, "ISRC", text(h.inputMode != 0 ? "Real mono   " : "I&Q stereo  "));
    std::snprintf(s, sizeof s, "TUNED FREQ %d Hz", tunedHz);  // our own item: where it was heard
    test::putChunk(items, "ITUN", text(s));
    Bytes block(sizeof h);
    std::memcpy(block.data(), &h, sizeof h);
    test::putChunk(items, "ICMT", block);
    Bytes list;
    test::putId(list, "INFO");
    list.insert(list.end(), items.begin(), items.end());
    return list;
}

class WavFileTest : public ::testing::Test {
protected:
    void SetUp() override { recordSettings(); }
    std::string path(const char* name) const { return (folder.path() / name).string(); }
    // A recording of `bytes` sample bytes with the current settings.
    std::string record(const char* name, size_t bytes) {
        WavFile file;
        file.setReceiverSettings(test::recordedFromRecord());
        EXPECT_TRUE(file.openWrite(path(name).c_str()));
        writeFrames(file, bytes);
        EXPECT_EQ(file.close(), 0);
        return path(name);
    }
    std::string save(const char* name, const Bytes& bytes) {
        test::writeBytes(folder.path() / name, bytes);
        return path(name);
    }
    test::TempFolder folder;
};

TEST_F(WavFileTest, OneSecondRecordingIsDataThenTheInfoListByteForByte) {
    const std::string file = record("one.wav", 192000);
    const Bytes b = test::readBytes(file);
    ASSERT_GE(b.size(), 44u);
    EXPECT_EQ(test::idAt(b, 0), "RIFF");
    EXPECT_EQ(test::u32At(b, 4), b.size() - 8);
    EXPECT_EQ(test::idAt(b, 8), "WAVE");
    const auto chunks = test::chunksOf(b);
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[0].id, "fmt ");
    EXPECT_EQ(Bytes(b.begin() + long(chunks[0].body), b.begin() + long(chunks[0].body) + 16),
              test::formatChunkBody(2, 48000, 16));
    EXPECT_EQ(chunks[1].id, "data");
    EXPECT_EQ(chunks[1].size, 192000u);
    EXPECT_EQ(chunks[2].id, "LIST");

    // The header as written carries the settings at the close and the two times.
    WavHeader h{};
    const size_t icmt = b.size() - sizeof h;
    std::memcpy(&h, b.data() + icmt, sizeof h);
    EXPECT_EQ(h.centerHz, 6995000);
    EXPECT_EQ(h.mode, 3);
    EXPECT_EQ(h.bandwidthHz, 2000);
    EXPECT_EQ(h.sampleRate, 48000);
    EXPECT_EQ(h.inputMode, 0);
    EXPECT_EQ(h.transport, 0);
    EXPECT_GE(h.start.year, 2024);
    const Bytes list(b.begin() + long(chunks[2].body), b.end());
    EXPECT_EQ(list, expectedInfoList(h, 7000000));
    EXPECT_EQ(chunks[2].size, list.size());
}

TEST_F(WavFileTest, RecordingOpenedAgainAppliesItsSettingsOncePerChosenFile) {
    const std::string file = record("again.wav", 192000);
    setDefaults();  // the program runs with other settings meanwhile
    settings.sampleRate = 22050;
    WavFile player;
    ASSERT_TRUE(player.openRead(file.c_str()));
    EXPECT_EQ(player.size(), 192000u);
    const std::optional<RecordedSettings> recorded = player.takeRecordedSettings();
    ASSERT_TRUE(recorded);
    EXPECT_EQ(recorded->centerHz, 6995000);
    EXPECT_EQ(recorded->tunedHz, 7000000);  // where it was listened to, not its centre
    EXPECT_EQ(recorded->mode, 3);
    EXPECT_EQ(recorded->bandwidthHz, 2000);
    EXPECT_EQ(recorded->inputMode, 0);
    EXPECT_EQ(recorded->sampleRate, 48000);
    EXPECT_FALSE(player.takeRecordedSettings());  // taken once

    // Opening the same file again (as its loop does) offers nothing, until the user
    // chooses a file again.
    ASSERT_TRUE(player.openRead(file.c_str()));
    EXPECT_FALSE(player.takeRecordedSettings());
    player.allowHeaderApply();
    ASSERT_TRUE(player.openRead(file.c_str()));
    const std::optional<RecordedSettings> again = player.takeRecordedSettings();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->mode, 3);
}

TEST_F(WavFileTest, RefusesWhatIsNotSixteenBitStereoPcmAtTheFourRates) {
    const Bytes frames = test::countingFrames(1000);
    Bytes noData;
    test::putChunk(noData, "fmt ", test::formatChunkBody(2, 48000, 16));
    Bytes shortFormat;
    test::putChunk(shortFormat, "fmt ", Bytes(14, 1));
    test::putChunk(shortFormat, "data", frames);
    Bytes notPcm = test::plainWav(2, 48000, 16, frames);
    notPcm[20] = 3;  // floating point
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"mono", test::plainWav(1, 48000, 16, frames)},
        {"8-bit", test::plainWav(2, 48000, 8, frames)},
        {"32000 Hz", test::plainWav(2, 32000, 16, frames)},
        {"12001 Hz", test::plainWav(2, 12001, 16, frames)},
        {"float", notPcm},
        {"no data chunk", test::riffWave(noData)},
        {"short format", test::riffWave(shortFormat)},
        {"empty data", test::plainWav(2, 48000, 16, {})},
        {"not RIFF", Bytes(100, 'x')},
        {"empty file", {}},
    };
    for (const auto& c : cases) {
        WavFile player;
        EXPECT_FALSE(player.openRead(save("refused.wav", c.bytes).c_str())) << c.name;
        EXPECT_FALSE(player.isOpen()) << c.name;
    }
    WavFile player;
    EXPECT_FALSE(player.openRead(path("missing.wav").c_str()));
    // A refused file leaves an open one closed (as choosing a file does) and offers no settings.
    EXPECT_FALSE(player.takeRecordedSettings());
}

TEST_F(WavFileTest, PlainWavPlaysWithTheCurrentSettingsAndShowsItsLength) {
    settings.mode = 4;
    const std::string file = save("plain.wav", test::plainWav(2, 11025, 16, test::countingFrames(11025 * 90)));
    WavFile player;
    ASSERT_TRUE(player.openRead(file.c_str()));
    EXPECT_FALSE(player.takeRecordedSettings());  // the current settings stay
    EXPECT_EQ(player.dateText(), "-   ");
    EXPECT_EQ(player.startTimeText(), "0:00:00");
    EXPECT_EQ(player.endTimeText(), "00:01:30");
    EXPECT_EQ(player.clockText(), " 00:00:00");
    player.close();
    EXPECT_EQ(player.endTimeText(), "0:00:00");
    EXPECT_EQ(player.clockText(), "");
}

TEST_F(WavFileTest, DamagedSettingsBlockIsNotApplied) {
    const std::string good = record("good.wav", 8192);
    const Bytes original = test::readBytes(good);
    const size_t icmt = original.size() - sizeof(WavHeader);
    const struct {
        const char* what;
        size_t offset;
        int32_t value;
    } cases[] = {
        {"sample rate 7 Hz", 16, 7},     {"mode 99", 12, 99},           {"input mode 5", 0, 5},
        {"bandwidth 7000", 8, 7000},     {"negative centre", 4, -1},    {"centre 40 MHz", 4, 40000000},
    };
    for (const auto& c : cases) {
        Bytes bytes = original;
        std::memcpy(bytes.data() + icmt + c.offset, &c.value, 4);
        setDefaults();
        settings.mode = 1;
        WavFile player;
        ASSERT_TRUE(player.openRead(save("damaged.wav", bytes).c_str())) << c.what;  // still plays
        EXPECT_FALSE(player.takeRecordedSettings()) << c.what;  // the current settings, not the file's
        EXPECT_EQ(player.dateText(), "-   ") << c.what;  // shown as a file without a block
    }
}

// The tuned frequency item of our recordings: a file without it, or with a text the
// receiver cannot tune, tunes to the recording's centre as any other file.
TEST_F(WavFileTest, TunedFrequencyItemIsUsedOnlyWhenItIsOneTheReceiverTunes) {
    const Bytes original = test::readBytes(record("tuned.wav", 8192));
    const std::string marker = "TUNED FREQ 7000000 Hz";
    const auto at = std::search(original.begin(), original.end(), marker.begin(), marker.end());
    ASSERT_NE(at, original.end());
    const size_t offset = size_t(at - original.begin());
    const struct {
        const char* text;  // 21 characters, as the item holds
        int32_t tuned;
    } cases[] = {
        {"TUNED FREQ 7000000 Hz", 7000000}, {"TUNED FREQ 0029999 Hz", 29999},
        {"TUNED FREQ -000001 Hz", 6995000}, {"TUNED FREQ 99999999Hz", 6995000},
        {"TUNED FREQ 7000000 kH", 6995000}, {"TUNED PLAN 7000000 Hz", 6995000},
        {"ITUN", 6995000},  // the item renamed: absent
    };
    for (const auto& c : cases) {
        Bytes bytes = original;
        const std::string text = c.text;
        if (text == "ITUN") std::memcpy(bytes.data() + offset - 8, "IXXX", 4);
        else std::memcpy(bytes.data() + offset, text.data(), text.size());
        setDefaults();
        WavFile player;
        ASSERT_TRUE(player.openRead(save("item.wav", bytes).c_str())) << c.text;
        const std::optional<RecordedSettings> recorded = player.takeRecordedSettings();
        ASSERT_TRUE(recorded) << c.text;
        EXPECT_EQ(recorded->centerHz, 6995000) << c.text;
        EXPECT_EQ(recorded->tunedHz, c.tuned) << c.text;
    }
}

// A settings block whose rate disagrees with the "fmt " chunk (a file resampled by
// another program that kept the INFO list): the samples run at the format's rate.
TEST_F(WavFileTest, FormatRateWinsOverTheSettingsBlock) {
    Bytes bytes = test::readBytes(record("resampled.wav", 8192));
    const size_t icmt = bytes.size() - sizeof(WavHeader);
    const int32_t blockRate = 22050;
    std::memcpy(bytes.data() + icmt + 16, &blockRate, 4);
    setDefaults();
    settings.sampleRate = 11025;
    WavFile player;
    ASSERT_TRUE(player.openRead(save("resampled.wav", bytes).c_str()));
    const std::optional<RecordedSettings> recorded = player.takeRecordedSettings();
    ASSERT_TRUE(recorded);
    EXPECT_EQ(recorded->sampleRate, 48000);
    EXPECT_EQ(recorded->centerHz, 6995000);  // the rest of the block still applies
    EXPECT_EQ(recorded->mode, 3);
}

TEST_F(WavFileTest, DataSizeRunningPastTheFileOrZeroReadsToTheLastWholeFrame) {
    Bytes cut = test::plainWav(2, 48000, 16, test::countingFrames(3000));
    cut.resize(cut.size() - 4 * 1000 - 2);  // cut off 1000.5 frames: the size field lies
    Bytes zero = test::plainWav(2, 48000, 16, test::countingFrames(3000));
    std::memset(zero.data() + 40, 0, 4);  // a recording killed before its sizes were set
    const struct {
        const char* what;
        Bytes bytes;
        uint32_t frames;
    } cases[] = {{"size past the end", cut, 1999}, {"size 0", zero, 3000}};
    for (const auto& c : cases) {
        WavFile player;
        ASSERT_TRUE(player.openRead(save("short.wav", c.bytes).c_str())) << c.what;
        EXPECT_EQ(player.size(), c.frames * 4) << c.what;
        std::vector<int16_t> out(2 * 4000, 1234);
        EXPECT_EQ(player.readBytes(out.data(), 4000 * 4), int(c.frames * 4)) << c.what;
        EXPECT_EQ(out[2 * (c.frames - 1)], int16_t(c.frames - 1)) << c.what;
        EXPECT_EQ(out[2 * c.frames], 1234) << c.what;  // nothing beyond the last frame
        EXPECT_EQ(player.position(), 0u) << c.what;    // and the loop starts again
    }
}

TEST_F(WavFileTest, TransportPauseLeavesTheBufferAloneAndSkipsMoveByAHundredth) {
    const std::string file = save("transport.wav", test::plainWav(2, 48000, 16, test::countingFrames(204800)));
    WavFile player;
    ASSERT_TRUE(player.openRead(file.c_str()));
    const uint32_t hundredth = player.size() / 100;  // 8192 bytes
    std::vector<int16_t> out(2 * 2048, 777);
    player.setTransport(kTransportPause);
    EXPECT_EQ(player.readBytes(out.data(), kBlockBytes), 0);
    EXPECT_EQ(out.front(), 777);
    EXPECT_EQ(out.back(), 777);
    EXPECT_EQ(player.position(), 0u);

    player.setTransport(kTransportSkipForward);  // every read skips again
    player.readBytes(out.data(), kBlockBytes);
    player.readBytes(out.data(), kBlockBytes);
    EXPECT_EQ(player.position(), 2 * hundredth + 2 * kBlockBytes);
    player.setTransport(kTransportSkipBack);
    player.readBytes(out.data(), kBlockBytes);
    EXPECT_EQ(player.position(), 32768u);  // back a hundredth, then a block on

    player.setTransport(kTransportPlay);
    player.seek(100000);  // rounded down to a multiple of 8192
    EXPECT_EQ(player.position(), 98304u);
    player.readBytes(out.data(), 4);
    EXPECT_EQ(out[0], int16_t(98304 / 4));
    player.seek(player.size() + 1);  // beyond the end: from the start
    EXPECT_EQ(player.position(), 0u);
}

TEST_F(WavFileTest, ClockTextAddsThePlayedTimeToTheStartWithoutWrappingHours) {
    // A recording at 11025 Hz started at 23:59:30.
    WavHeader h{};
    h.inputMode = 0;
    h.centerHz = 7000000;
    h.bandwidthHz = 3000;
    h.mode = 2;
    h.sampleRate = 11025;
    h.start = {2025, 12, 3, 31, 23, 59, 30, 0};
    h.end = {2026, 1, 4, 1, 0, 0, 20, 0};
    Bytes info, block(sizeof h), chunks;
    std::memcpy(block.data(), &h, sizeof h);
    test::putId(info, "INFO");
    test::putChunk(info, "ICMT", block);
    test::putChunk(chunks, "fmt ", test::formatChunkBody(2, 11025, 16));
    test::putChunk(chunks, "data", test::countingFrames(11025 * 50));
    test::putChunk(chunks, "LIST", info);
    WavFile player;
    ASSERT_TRUE(player.openRead(save("midnight.wav", test::riffWave(chunks)).c_str()));
    EXPECT_EQ(player.dateText(), " 2025.12.31");
    EXPECT_EQ(player.startTimeText(), " 23:59:30");
    EXPECT_EQ(player.endTimeText(), " 00:00:20");
    std::vector<uint8_t> sink(44100);
    for (int second = 0; second < 40; ++second) ASSERT_EQ(player.readBytes(sink.data(), 44100), 44100);
    EXPECT_EQ(player.clockText(), " 24:00:10");
}

TEST_F(WavFileTest, SizesAreUpToDateWhileRecording) {
    WavFile file;
    file.setReceiverSettings(test::recordedFromRecord());
    ASSERT_TRUE(file.openWrite(path("live.wav").c_str()));
    {
        // Even before the first second the file on disk is a valid, empty WAV.
        const Bytes b = test::readBytes(path("live.wav"));
        ASSERT_EQ(b.size(), 44u);
        EXPECT_EQ(test::u32At(b, 4), 36u);
        EXPECT_EQ(test::u32At(b, 40), 0u);
    }
    writeFrames(file, 2 * 192000 + 3 * kBlockBytes);
    const Bytes b = test::readBytes(path("live.wav"));  // as a killed recording would leave it
    const uint32_t data = test::u32At(b, 40);
    EXPECT_GE(data, 2 * 192000u - kBlockBytes);
    EXPECT_LE(data, 2 * 192000u + 3 * kBlockBytes);
    EXPECT_EQ(data % 4, 0u);
    EXPECT_EQ(test::u32At(b, 4), 36 + data);
    EXPECT_GE(b.size(), 44 + data);  // every frame the header counts is in the file
    file.close();
}

TEST_F(WavFileTest, WriteErrorClosesAValidFileAndIsReportedOnce) {
    // A child process whose files may not grow past 100000 bytes, as on a full disk.
    const std::string name = path("full.wav");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{100000, 100000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        WavFile file;
        file.setReceiverSettings(test::recordedFromRecord());
        if (!file.openWrite(name.c_str())) ::_exit(10);
        const Bytes block = test::countingFrames(2048);
        int failures = 0;
        for (int i = 0; i < 40; ++i)
            if (!file.writeBytes(block.data(), kBlockBytes)) ++failures;
        if (file.isOpen()) ::_exit(11);
        file.close();
        ::_exit(failures == 1 ? 0 : 12);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const Bytes b = test::readBytes(name);
    const uint32_t data = test::u32At(b, 40);
    EXPECT_GT(data, 0u);
    EXPECT_EQ(data % 4, 0u);
    EXPECT_LE(44 + data, b.size());
    EXPECT_EQ(test::u32At(b, 4), 36 + data);
    WavFile player;
    ASSERT_TRUE(player.openRead(name.c_str()));
    EXPECT_EQ(player.size(), data);
}

TEST_F(WavFileTest, CloseNeverOverlapsABlockBeingWritten) {
    // An audio thread writes blocks without pause while the GUI thread stops and restarts
    // the recording: every file comes out complete, made of whole blocks.
    WavFile file;
    std::atomic<bool> done{false};
    const Bytes block = test::countingFrames(2048);
    std::thread writer([&] {
        while (!done.load()) file.writeBytes(block.data(), kBlockBytes);
    });
    for (int i = 0; i < 20; ++i) {
        file.setReceiverSettings(test::recordedFromRecord());
        ASSERT_TRUE(file.openWrite(path(("race" + std::to_string(i) + ".wav").c_str()).c_str()));
        std::this_thread::sleep_for(std::chrono::microseconds(500 + 300 * i));
        EXPECT_EQ(file.close(), 0);
    }
    done.store(true);
    writer.join();
    for (int i = 0; i < 20; ++i) {
        const Bytes b = test::readBytes(folder.path() / ("race" + std::to_string(i) + ".wav"));
        EXPECT_EQ(test::u32At(b, 4), b.size() - 8) << i;
        const auto chunks = test::chunksOf(b);
        ASSERT_EQ(chunks.size(), 3u) << i;
        EXPECT_EQ(chunks[1].size % kBlockBytes, 0u) << i;
        EXPECT_EQ(chunks[2].id, "LIST") << i;
    }
}

} // namespace
} // namespace kv
