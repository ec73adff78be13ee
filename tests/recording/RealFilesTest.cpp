// WAV files that other programs write play, the real recordings at rates the receiver
// cannot run are refused cleanly, and the files we write (closed or killed) read back in
// other programs: sox and Python's wave module. A test whose tool is missing is skipped
// with the reason.

#include "recording/WavFile.h"

#include "WavBytes.h"
#include "settings/SettingsRecord.h"
#include "tests/settings/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace kv {
namespace {

using test::Bytes;

// The standard output of a shell command ("" when it fails to start).
std::string run(const std::string& command) {
    std::string out;
    // The pipe carries standard output alone; error messages go where the test's own go. The
    // command's exit status is not looked at, so callers judge the text.
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char chunk[256];
        while (size_t n = std::fread(chunk, 1, sizeof chunk, pipe)) out.append(chunk, n);
        ::pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    // Without the trailing newline the text can be compared directly, as in "48000" for a sample
    // rate.
    return out;
}

// The shell's "command -v" succeeds when the tool can be found. Its output is discarded to keep
// the test log readable.
bool have(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0; }

// A macro because GTEST_SKIP returns from the function it stands in. In a helper function it would
// leave the helper, and the test would carry on.
#define REQUIRE_TOOL(tool) \
    if (!have(tool)) GTEST_SKIP() << tool << " is not installed (Debian package: " << tool << "); scripts/setup installs it"

// "frames rate channels" of a WAV as Python's wave module reads it, and whether every
// frame it announces could be read.
std::string pythonWave(const std::string& path) {
    // A frame is 4 bytes, two channels of 16 bits, so the last field is True when the data is as
    // long as the header announces. If Python raises an error nothing is printed, and the
    // comparison with the expected text fails.
    return run("python3 -c \"import wave,sys; w=wave.open(sys.argv[1]); n=w.getnframes(); "
               "d=w.readframes(n); print(n, w.getframerate(), w.getnchannels(), len(d)==n*4)\" " + path);
}

constexpr int kRates[] = {48000, 44100, 22050, 11025};

// gtest builds a new fixture for each test, so each one has its own folder object and starts from
// the default settings.
class RealFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        setDefaults();
        // The settings record is global. Fixing the rate here lets the tests show that opening a
        // file of another rate leaves it alone.
        settings.sampleRate = 48000;
    }
    std::string path(const std::string& name) const { return (folder.path() / name).string(); }
    test::TempFolder folder;
};

TEST_F(RealFilesTest, SoxFilesAtTheFourRatesPlay) {
    REQUIRE_TOOL("sox");
    for (int rate : kRates) {
        const std::string file = path("sox" + std::to_string(rate) + ".wav");
        // With -n sox reads no input and generates the tone itself, so no sample file is needed.
        ASSERT_EQ(std::system(("sox -n -r " + std::to_string(rate) + " -c 2 -b 16 " + file + " synth 0.5 sine 1000").c_str()), 0);
        WavFile player;
        ASSERT_TRUE(player.openRead(file.c_str())) << rate;
        // Half a second of 4-byte frames. The integer division matters at 11025 Hz: 5512 frames,
        // 22048 bytes.
        EXPECT_EQ(player.size(), uint32_t(rate / 2 * 4)) << rate;
        EXPECT_EQ(player.dateText(), "-   ");
        EXPECT_EQ(settings.sampleRate, 48000);  // plain files keep the current settings
    }
}

TEST_F(RealFilesTest, PythonWaveFilesPlayAlsoWithExtraChunksBeforeTheData) {
    REQUIRE_TOOL("python3");
    for (int rate : kRates) {
        const std::string file = path("py" + std::to_string(rate) + ".wav");
        // The 256 byte values repeated 40 times make 10240 bytes, or 2560 frames. A varied pattern
        // reveals a read that starts at the wrong offset, which silence would not.
        run("python3 -c \"import wave,sys; w=wave.open(sys.argv[1],'wb'); w.setnchannels(2); w.setsampwidth(2); "
            "w.setframerate(" + std::to_string(rate) + "); w.writeframes(bytes(range(256))*40); w.close()\" " + file);
        WavFile player;
        ASSERT_TRUE(player.openRead(file.c_str())) << rate;
        EXPECT_EQ(player.size(), 256u * 40) << rate;

        // The same samples behind a LIST chunk, and behind an odd-sized unknown chunk with
        // its pad byte: the samples read are the same.
        const Bytes original = test::readBytes(file);
        const auto chunks = test::chunksOf(original);
        // The lines below take the second chunk as the data, so the file must hold the format and
        // the data and nothing else.
        ASSERT_EQ(chunks.size(), 2u);
        // Reaches to the end of the file, which works because the data chunk is the last one and
        // its even length needs no pad byte.
        const Bytes data(original.begin() + long(chunks[1].body), original.end());
        Bytes list, info;
        test::putId(info, "INFO");
        test::putChunk(info, "INAM", Bytes{'t', 'e', 's', 't', 0});
        for (const char* extra : {"LIST", "odd "}) {
            Bytes body;
            test::putChunk(body, "fmt ", test::formatChunkBody(2, uint32_t(rate), 16));
            // The extra chunk goes between the format and the data, so the reader has to step over
            // it by its size instead of expecting the data at a fixed place.
            if (std::string(extra) == "LIST") test::putChunk(body, "LIST", info);
            else test::putChunk(body, "abcd", Bytes{1, 2, 3});
            test::putChunk(body, "data", data);
            // The first letter of the kind keeps the two files apart: extraL.wav and extrao.wav.
            // The next rate overwrites them.
            const std::string other = path(std::string("extra") + extra[0] + ".wav");
            test::writeBytes(other, test::riffWave(body));
            WavFile again;
            ASSERT_TRUE(again.openRead(other.c_str())) << extra << rate;
            Bytes read(data.size());
            EXPECT_EQ(again.readBytes(read.data(), int(read.size())), int(data.size())) << extra;
            EXPECT_EQ(read, data) << extra;
        }
    }
}

TEST_F(RealFilesTest, RecordingsAtOtherRatesAndMonoAreRefusedCleanly) {
    const std::string real = std::string(KV_SHARED_DATA_DIR) + "/real/";
    // The recordings are not part of every setup, so a missing folder skips the test instead of
    // failing it.
    if (::access(real.c_str(), R_OK) != 0) GTEST_SKIP() << "shared data folder not found: " << real;
    const char* names[] = {
        "kiwi_drm_delhi_828kHz_12001Hz_iq.wav",
        "kiwi_hfdl_cf13270kHz_12000Hz_iq.wav",
        "kiwi_timecode_test_12001Hz_iq.wav",
        "sdrppbrown_dmr_sample_16000Hz_iq.wav",
        "tdoa_dcf77_20171127T104156Z_77500_HB9RYZ_12001Hz_iq.wav",
        "tdoa_dcf77_20200813T065220Z_77500_pa0rdt_12001Hz_iq.wav",
        "tdoa_dcf77_20200813T065220Z_77500_pa0rdt_iq_kiwichunks.wav",
    };
    for (const char* name : names) {
        // A new player for each file, so isOpen() below tells about this refusal alone.
        WavFile player;
        EXPECT_FALSE(player.openRead((real + name).c_str())) << name;
        EXPECT_FALSE(player.isOpen()) << name;
    }
    WavFile player;
    // The counterpart that must open: a reader that refused whatever it was given would pass the
    // loop above but fail here.
    EXPECT_TRUE(player.openRead((real + "kiwi_hfdl_cf13270kHz_48000Hz_iq.wav").c_str()));
    // A condition instead of REQUIRE_TOOL, because without sox just the mono check is left out and
    // the results above still count.
    if (have("sox")) {
        const std::string mono = path("mono.wav");
        ASSERT_EQ(std::system(("sox -n -r 48000 -c 1 -b 16 " + mono + " synth 0.2 sine 500").c_str()), 0);
        EXPECT_FALSE(player.openRead(mono.c_str()));
    }
    EXPECT_EQ(settings.sampleRate, 48000);
}

TEST_F(RealFilesTest, TenSecondRecordingReadsBackInSoxAndPythonWave) {
    REQUIRE_TOOL("sox");
    REQUIRE_TOOL("python3");
    const std::string file = path("ten.wav");
    {
        WavFile recording;
        recording.setReceiverSettings(test::recordedFromRecord());
        ASSERT_TRUE(recording.openWrite(file.c_str()));
        const Bytes block = test::countingFrames(2048);
        // 480000 frames are 234 full blocks and a rest of 768 frames, which the min() in the write
        // below cuts to size.
        for (int frames = 0; frames < 480000; frames += 2048)
            recording.writeBytes(block.data(), std::min(2048, 480000 - frames) * 4);
        // Closing has to succeed before the other programs look at the file.
        ASSERT_EQ(recording.close(), 0);
    }
    EXPECT_EQ(run("sox --i -r " + file), "48000");
    EXPECT_EQ(run("sox --i -c " + file), "2");
    EXPECT_EQ(run("sox --i -D " + file), "10.000000");
    EXPECT_EQ(pythonWave(file), "480000 48000 2 True");
}

TEST_F(RealFilesTest, RecordingKilledAfterFiveSecondsReadsBackAsAboutFiveSeconds) {
    REQUIRE_TOOL("sox");
    REQUIRE_TOOL("python3");
    const std::string file = path("killed.wav");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child must not return into gtest, or it would run the remaining tests a second time. It
    // leaves through _exit, which skips the exit handlers inherited from the parent, or it is
    // killed.
    if (child == 0) {
        // Blocks at the pace of a 48000 Hz capture, until killed.
        WavFile recording;
        recording.setReceiverSettings(test::recordedFromRecord());
        if (!recording.openWrite(file.c_str())) ::_exit(1);
        const Bytes block = test::countingFrames(2048);
        for (;;) {
            recording.writeBytes(block.data(), 8192);
            // 2048 frames last 42666 microseconds. The product 2048000000 still fits a 32-bit int,
            // but a block of 2148 frames or more would overflow it.
            std::this_thread::sleep_for(std::chrono::microseconds(2048 * 1000000 / 48000));
        }
    }
    // Time for about 121 blocks, or 5.2 seconds of sound. SIGKILL cannot be caught, so the
    // recording is not closed, and what the header says was written while it ran.
    std::this_thread::sleep_for(std::chrono::milliseconds(5200));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);

    // atof() turns empty output into 0, so a file sox cannot read fails the lower limit.
    const double soxSeconds = std::atof(run("sox --i -D " + file).c_str());
    EXPECT_GE(soxSeconds, 3.9);  // the sizes lag by at most a second
    EXPECT_LE(soxSeconds, 5.3);
    int frames = 0, rate = 0, channels = 0;
    // Room for the 7 characters that %7s may store and the terminating zero.
    char complete[8] = {};
    ASSERT_EQ(std::sscanf(pythonWave(file).c_str(), "%d %d %d %7s", &frames, &rate, &channels, complete), 4);
    EXPECT_EQ(rate, 48000);
    EXPECT_EQ(channels, 2);
    // Both programs must see the same length, to within 480 frames.
    EXPECT_NEAR(frames / 48000.0, soxSeconds, 0.01);
    // The header must not announce more frames than reached the file.
    EXPECT_STREQ(complete, "True");
}

} // namespace
} // namespace kv
