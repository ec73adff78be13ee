// kalvendor-demod as a user runs it: its output files against the receive chain, the
// real recordings, refused files, and an interrupted run.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>

#include "KalvendorVersion.h"
#include "audio/threads/OutputBlock.h"
#include "batch/WavInput.h"
#include "dsp/Modes.h"
#include "tests/dsp/receive/ReceiveFixture.h"
#include "tests/dsp/receive/ToneMeter.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

// A fresh folder per test, removed afterwards.
class TempDir {
public:
    TempDir() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        path_ = fs::temp_directory_path() /
                ("kv-demod-" + std::string(info->name()) + "-" + std::to_string(getpid()));
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~TempDir() { fs::remove_all(path_); }
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

void put32(std::string& s, uint32_t v) {
    for (int k = 0; k < 4; ++k) s += static_cast<char>(v >> (8 * k));
}
void put16(std::string& s, uint16_t v) {
    s += static_cast<char>(v);
    s += static_cast<char>(v >> 8);
}

// A 16-bit stereo WAV; with `icmt`, a LIST/INFO chunk after the data holding the
// recorder's block: input mode 0, centre, bandwidth 3000, mode, rate.
struct Icmt {
    int32_t centreHz;
    int32_t mode;
};
void writeWav(const std::string& path, int rate, const std::vector<int16_t>& frames,
              const Icmt* icmt = nullptr) {
    std::string data;
    for (int16_t v : frames) put16(data, static_cast<uint16_t>(v));
    std::string list;
    if (icmt != nullptr) {
        std::string block;
        for (int32_t v : {0, icmt->centreHz, 3000, icmt->mode, rate}) put32(block, static_cast<uint32_t>(v));
        block.resize(56, '\0');
        list = "INFOICMT";
        put32(list, 56);
        list += block;
    }
    std::string file = "RIFF";
    put32(file, static_cast<uint32_t>(4 + 24 + 8 + data.size() + (list.empty() ? 0 : 8 + list.size())));
    file += "WAVEfmt ";
    put32(file, 16);
    put16(file, 1);
    put16(file, 2);
    put32(file, static_cast<uint32_t>(rate));
    put32(file, static_cast<uint32_t>(rate) * 4);
    put16(file, 4);
    put16(file, 16);
    file += "data";
    put32(file, static_cast<uint32_t>(data.size()));
    file += data;
    if (!list.empty()) {
        file += "LIST";
        put32(file, static_cast<uint32_t>(list.size()));
        file += list;
    }
    std::ofstream(path, std::ios::binary) << file;
}

// A tone `hz` above the centre with a little noise, `frames` frames.
std::vector<int16_t> toneFrames(int frames, int rate, double hz, double amplitude) {
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0.0, 30.0);
    std::vector<int16_t> v(2 * static_cast<std::size_t>(frames));
    for (int n = 0; n < frames; ++n) {
        const double phase = 2.0 * 3.141592653589793 * hz * n / rate;
        v[2 * n] = static_cast<int16_t>(std::lround(amplitude * std::cos(phase) + noise(random)));
        v[2 * n + 1] = static_cast<int16_t>(std::lround(amplitude * std::sin(phase) + noise(random)));
    }
    return v;
}

std::vector<int16_t> readFrames(const std::string& path, int* rate = nullptr) {
    batch::WavInput wav;
    std::string error;
    if (!wav.open(path, error)) return {};
    if (rate != nullptr) *rate = wav.sampleRate();
    std::vector<int16_t> v(2 * static_cast<std::size_t>(wav.frameCount()));
    wav.readFrames(v.data(), static_cast<int>(wav.frameCount()));
    return v;
}

std::vector<double> rightChannel(const std::vector<int16_t>& frames) {
    std::vector<double> r;
    for (std::size_t n = 1; n < frames.size(); n += 2) r.push_back(frames[n]);
    return r;
}

struct ToolRun {
    int status = -1; // exit code, or 128 + signal
    std::string errors;
    std::string output; // standard output
};

std::string fileText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// `inChild` runs in the child before the tool starts (limits, signal dispositions).
pid_t startTool(const std::vector<std::string>& args, const std::string& errorPath,
                void (*inChild)() = nullptr) {
    const pid_t pid = fork();
    if (pid == 0) {
        std::FILE* e = std::freopen(errorPath.c_str(), "w", stderr);
        std::FILE* o = std::freopen((errorPath + ".out").c_str(), "w", stdout);
        (void)e;
        (void)o;
        if (inChild != nullptr) inChild();
        std::vector<char*> argv{const_cast<char*>(KV_DEMOD_TOOL)};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(KV_DEMOD_TOOL, argv.data());
        _exit(127);
    }
    return pid;
}

ToolRun finish(pid_t pid, const std::string& errorPath) {
    int status = 0;
    waitpid(pid, &status, 0);
    ToolRun run;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.errors = fileText(errorPath);
    run.output = fileText(errorPath + ".out");
    return run;
}

ToolRun runTool(const TempDir& dir, const std::vector<std::string>& args, void (*inChild)() = nullptr) {
    const std::string errors = dir.file("stderr.txt");
    return finish(startTool(args, errors, inChild), errors);
}

// One of the real recordings: the repository's copy, else the shared data folder.
std::string realRecording(const char* name) {
    for (const std::string& folder : {std::string(KV_SOURCE_DIR) + "/tests/data/real",
                                     std::string(KV_SHARED_DATA_DIR) + "/real"})
        if (fs::exists(folder + "/" + name)) return folder + "/" + name;
    return {};
}

// The chain fed block by block through its recorded-file path, with the tool's set-up:
// the queues' audio as the output thread converts it, cut to the recording's length.
std::vector<int16_t> chainOutput(const std::vector<int16_t>& input, int rate, int mode,
                                 int32_t centreHz, int32_t tunedHz, int agcMode, bool autoIq) {
    test::useSettings(rate, mode);
    settings.agcMode = agcMode;
    settings.autoIqBalance = autoIq ? 1 : 0;
    test::ReceiveRig rig;
    rig.tune(tunedHz, centreHz);
    struct Player : IqFileSource {
        const std::vector<int16_t>& frames;
        std::size_t at = 0;
        explicit Player(const std::vector<int16_t>& f) : frames(f) {}
        bool isPlaying() const override { return at < frames.size(); }
        int readFrames(int16_t* stereo, int count) override {
            const std::size_t n = std::min<std::size_t>(count, (frames.size() - at) / 2);
            std::memcpy(stereo, frames.data() + at, n * 4);
            at += 2 * n;
            return static_cast<int>(n);
        }
        void blockPlayed() override {}
    } player(input);
    rig.chain->ports().player = &player;
    const std::vector<int16_t> liveInput(2 * test::kFrames, 1000); // must be ignored
    while (player.isPlaying()) rig.process(liveInput);

    std::vector<int16_t> out;
    int16_t block[2 * kOutputBlock];
    for (std::size_t at = 0; at < rig.right.values.size(); at += kOutputBlock) {
        toOutputFrames(rig.left.values.data() + at, rig.right.values.data() + at,
                       outputGain(mode, 0, 1.0), block);
        out.insert(out.end(), block, block + 2 * kOutputBlock);
    }
    out.resize(input.size());
    return out;
}

TEST(DemodTool, OutputEqualsTheChainFedBlockByBlockFromTheFile) {
    TempDir dir;
    constexpr int kRate = 48000;
    const auto input = toneFrames(5 * 2048 + 333, kRate, 1700.0, 9000.0); // a short last block
    const Icmt icmt{7000000, kModeAm};
    writeWav(dir.file("in.wav"), kRate, input, &icmt);

    struct Case {
        std::vector<std::string> args;
        int mode;
        int32_t tunedHz;
        int agcMode;
        bool autoIq = false;
    };
    const Case cases[] = {
        {{"--mode", "usb", "--offset", "1000", "--agc", "off"}, kModeUsb, 7001000, -1},
        {{"--tune", "7000500", "--agc", "slow"}, kModeAm, 7000500, 2},           // mode from the file
        {{"--mode", "C-QAM", "--centre", "100000", "--tune", "100900"}, kModeCquam, 100900, 0},
        {{"--mode", "LSB", "--offset", "4000", "--aiqb"}, kModeLsb, 7004000, 0, true},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        for (const char* a : {"--quiet", "-o"}) args.push_back(a);
        args.push_back(dir.file("out.wav"));
        args.push_back(dir.file("in.wav"));
        const ToolRun run = runTool(dir, args);
        ASSERT_EQ(run.status, 0) << run.errors;
        const int32_t centre = c.args.size() > 4 && c.args[2] == "--centre" ? 100000 : 7000000;
        const auto expected = chainOutput(input, kRate, c.mode, centre, c.tunedHz, c.agcMode, c.autoIq);
        int rate = 0;
        const auto got = readFrames(dir.file("out.wav"), &rate);
        EXPECT_EQ(rate, kRate);
        ASSERT_EQ(got.size(), input.size()) << c.args[0];
        EXPECT_TRUE(got == expected) << c.args[0] << " " << c.args[1];
        EXPECT_NE(got, std::vector<int16_t>(got.size(), 0)); // not silence
    }
}

TEST(DemodTool, HfdlBurstHasItsEnergyInTheUpperSideband) {
    const std::string hfdl = realRecording("kiwi_hfdl_cf13270kHz_48000Hz_iq.wav");
    if (hfdl.empty()) GTEST_SKIP() << "HFDL recording not found (tests/data/real or the shared data)";
    TempDir dir;
    double energy[2] = {};
    const char* modes[2] = {"USB", "LSB"};
    for (int k = 0; k < 2; ++k) {
        const ToolRun run = runTool(dir, {"--quiet", "--agc", "off", "--mode", modes[k], "-o",
                                      dir.file("out.wav"), hfdl});
        ASSERT_EQ(run.status, 0) << run.errors;
        // The burst fills the first 2.4 s: buffers 2 .. 50 (0.09 .. 2.1 s).
        energy[k] = test::energy(rightChannel(readFrames(dir.file("out.wav"))), 2 * 2048, 48 * 2048);
    }
    EXPECT_GT(10.0 * std::log10(energy[0] / energy[1]), 20.0);
}

constexpr int kWindow = 480; // 10 ms at 48000 Hz
constexpr int kDelay = 1024; // samples the chain delays its output by

// The RMS level of `out` per window of `window` samples.
std::vector<double> rmsLevels(const std::vector<double>& out, std::size_t window) {
    std::vector<double> level;
    for (std::size_t at = 0; at + window <= out.size(); at += window)
        level.push_back(std::sqrt(test::energy(out, at, window) / double(window)));
    return level;
}

// AM removes the carrier's mean level with the output DC: each carrier drop shows as an
// edge where it begins and one where it ends. The edges, as times of the input (the chain
// delays by 1024 samples), are the peaks of the 10 ms level above 30 % of its 99th
// percentile, after the first 0.2 s.
std::vector<double> keyingEdges(const std::vector<double>& out, int rate) {
    const std::vector<double> level = rmsLevels(out, kWindow);
    const std::size_t first = static_cast<std::size_t>(0.2 * rate / kWindow);
    std::vector<double> sorted(level.begin() + static_cast<long>(first), level.end());
    std::sort(sorted.begin(), sorted.end());
    const double threshold = 0.3 * sorted[sorted.size() * 99 / 100];
    std::vector<double> edges;
    for (std::size_t i = first; i < level.size();) {
        if (level[i] < threshold) {
            ++i;
            continue;
        }
        std::size_t peak = i, j = i;
        for (; j < level.size() && (level[j] >= threshold || (j + 1 < level.size() && level[j + 1] >= threshold)); ++j)
            if (level[j] > level[peak]) peak = j;
        edges.push_back((double(peak * kWindow + kWindow / 2) - kDelay) / rate);
        i = j;
    }
    return edges;
}

TEST(DemodTool, TimeCodeInAmAtItsCarrierGivesThePulseTable) {
    const std::string timecode = realRecording("kiwi_timecode_test_48000Hz_iq.wav");
    if (timecode.empty()) GTEST_SKIP() << "time-code recording not found (tests/data/real or the shared data)";
    TempDir dir;
    const ToolRun run = runTool(dir, {"--quiet", "--agc", "off", "--mode", "AM", "--offset", "500", "-o",
                                  dir.file("am.wav"), timecode});
    ASSERT_EQ(run.status, 0) << run.errors;
    const auto edges = keyingEdges(rightChannel(readFrames(dir.file("am.wav"))), 48000);

    // Low for 0.1 .. 0.4 s from 0.42 s on every second; none at 8.42 s (frame sync).
    const double widths[] = {0.3, 0.3, 0.1, 0.3, 0.2, 0.2, 0.2, 0.1, 0.0, 0.1, 0.1,
                             0.2, 0.4, 0.4, 0.1, 0.3, 0.1, 0.4, 0.1, 0.1, 0.3, 0.3};
    std::vector<double> expected;
    for (int k = 0; k < 22; ++k)
        if (widths[k] > 0) {
            expected.push_back(0.42 + k);
            expected.push_back(0.42 + k + widths[k]);
        }
    ASSERT_EQ(edges.size(), expected.size());
    for (std::size_t k = 0; k < edges.size(); ++k) EXPECT_NEAR(edges[k], expected[k], 0.03) << k;
}

// The starts of the carrier drops, as times of the input: stretches of the 10 ms level
// below 30 % of its median, gaps up to 60 ms bridged, from `from` seconds on.
std::vector<double> dropStarts(const std::vector<double>& out, int rate, double from) {
    constexpr int kBridge = 6; // windows
    const std::vector<double> level = rmsLevels(out, kWindow);
    std::vector<double> sorted = level;
    std::sort(sorted.begin(), sorted.end());
    const double threshold = 0.3 * sorted[sorted.size() / 2];
    std::vector<double> starts;
    std::size_t lastLow = 0;
    bool inDrop = false;
    for (std::size_t i = static_cast<std::size_t>(from * rate / kWindow); i < level.size(); ++i) {
        if (level[i] >= threshold) {
            if (inDrop && i - lastLow > kBridge) inDrop = false;
            continue;
        }
        if (!inDrop) starts.push_back((double(i * kWindow) - kDelay) / rate);
        inDrop = true;
        lastLow = i;
    }
    return starts;
}

// The repository's time-code recording has its carrier at 0 Hz, where the input's DC
// removal works on it: AM at the centre still shows every second mark as a carrier drop
// (the drop's length is not kept: a 0.1 s drop comes out about as long as a 0.2 s one).
TEST(DemodTool, TimeCodeAtTheCentreInAmDropsAtEverySecondMark) {
    const std::string timecode = realRecording("tdoa_dcf77_20200813T065220Z_77500_pa0rdt_48000Hz_iq.wav");
    if (timecode.empty()) GTEST_SKIP() << "time-code recording not found in tests/data/real";
    TempDir dir;
    const ToolRun run = runTool(dir, {"--quiet", "--agc", "off", "--mode", "AM", "-o", dir.file("am.wav"), timecode});
    ASSERT_EQ(run.status, 0) << run.errors;
    // Seconds 22 .. 50 of the minute, at 1.42 .. 29.42 s (the first second is settling).
    const auto starts = dropStarts(rightChannel(readFrames(dir.file("am.wav"))), 48000, 1.0);
    ASSERT_EQ(starts.size(), 29u) << ::testing::PrintToString(starts);
    for (std::size_t k = 0; k < starts.size(); ++k) EXPECT_NEAR(starts[k], 1.42 + double(k), 0.03) << k;
}

TEST(DemodTool, RefusedFileIsNamedWithItsReasonAndTheOthersAreProcessed) {
    TempDir dir;
    const auto frames = toneFrames(3000, 12001, 500.0, 5000.0);
    writeWav(dir.file("odd.wav"), 12001, frames);
    writeWav(dir.file("good.wav"), 22050, toneFrames(3000, 22050, 500.0, 5000.0));
    const ToolRun run = runTool(dir, {"--out-dir", dir.path().string(), dir.file("odd.wav"),
                                  dir.file("good.wav"), dir.file("missing.wav")});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.errors.find("odd.wav: refused: sample rate 12001 Hz"), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("Please select a WAVE file (.wav);"), std::string::npos);
    EXPECT_NE(run.errors.find("missing.wav: refused: cannot open"), std::string::npos);
    EXPECT_EQ(readFrames(dir.file("good.usb.wav")).size(), 2u * 3000);
    EXPECT_FALSE(fs::exists(dir.file("odd.usb.wav")));

    // Two recordings of one name into one folder: the second would replace the first's output.
    fs::create_directories(dir.path() / "b");
    fs::copy_file(dir.file("good.wav"), dir.file("b/good.wav"));
    const ToolRun same = runTool(dir, {"--quiet", "--out-dir", dir.path().string(), dir.file("good.wav"),
                                       dir.file("b/good.wav")});
    EXPECT_EQ(same.status, 1);
    EXPECT_NE(same.errors.find("b/good.wav: the output " + dir.file("good.usb.wav") + " is already that of"),
              std::string::npos) << same.errors;

    // Wrong usage: exit 2 with the usage text.
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{}, {"--mode", "XYZ", "a.wav"}, {"-o", "x.wav", "a.wav", "b.wav"}}) {
        const ToolRun usage = runTool(dir, args);
        EXPECT_EQ(usage.status, 2);
        EXPECT_NE(usage.errors.find("Usage: kalvendor-demod"), std::string::npos);
    }
}

std::vector<char> fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

// An output is compared with the inputs as a file, not as a name: another spelling of
// the input, a link to it, or the input of another file in the run is refused before any
// work starts, naming both, and every input keeps its bytes.
TEST(DemodTool, AnOutputThatIsAnInputOrAnotherOutputIsRefusedAndNoInputIsTouched) {
    TempDir dir;
    fs::create_directories(dir.path() / "dm");
    const std::string in1 = dir.file("dm/in1.wav");
    writeWav(in1, 22050, toneFrames(3000, 22050, 500.0, 5000.0));
    writeWav(dir.file("dm/x.wav"), 22050, toneFrames(2500, 22050, 700.0, 5000.0));
    writeWav(dir.file("dm/x.am.wav"), 22050, toneFrames(2000, 22050, 900.0, 5000.0));
    fs::create_symlink(in1, dir.file("dm/link.wav"));
    fs::create_hard_link(in1, dir.file("dm/hard.wav"));
    const std::string dm = dir.file("dm");
    const auto before = [&] {
        std::vector<std::vector<char>> bytes;
        for (const char* name : {"in1.wav", "x.wav", "x.am.wav"}) bytes.push_back(fileBytes(dir.path() / "dm" / name));
        return bytes;
    }();

    struct Case {
        std::vector<std::string> args;
        std::string refused;  // the input whose line names the clash
        std::string clash;    // what the line says
    };
    const Case cases[] = {
        {{"-o", dir.file("dm/./in1.wav"), in1}, in1, "would replace the recording itself"},
        {{"-o", dir.file("dm/../dm/in1.wav"), in1}, in1, "would replace the recording itself"},
        {{"-o", dir.file("dm/link.wav"), in1}, in1, "would replace the recording itself"},
        {{"-o", dir.file("dm/hard.wav"), in1}, in1, "would replace the recording itself"},
        {{"--mode", "AM", "--out-dir", dm, dir.file("dm/x.am.wav"), dir.file("dm/x.wav")},
         dir.file("dm/x.wav"), "would replace the input " + dir.file("dm/x.am.wav")},
        {{"--mode", "AM", "--out-dir", dm + "/.", dir.file("dm/x.wav"), dir.file("dm/x.am.wav")},
         dir.file("dm/x.wav"), "would replace the input " + dir.file("dm/x.am.wav")},
        // Two spellings of one folder entry as the outputs of two inputs.
        {{"--mode", "USB", dir.file("dm/in1.wav"), dir.file("dm/../dm/in1.wav")},
         dir.file("dm/../dm/in1.wav"), "is already that of " + in1},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), "--quiet");
        const ToolRun run = runTool(dir, args);
        EXPECT_EQ(run.status, 1) << c.args[1];
        EXPECT_NE(run.errors.find(c.refused + ": the output "), std::string::npos) << run.errors;
        EXPECT_NE(run.errors.find(c.clash), std::string::npos) << run.errors;
        int k = 0;
        for (const char* name : {"in1.wav", "x.wav", "x.am.wav"})
            EXPECT_TRUE(fileBytes(dir.path() / "dm" / name) == before[k++]) << name << " changed by " << c.args[1];
        EXPECT_TRUE(fs::is_symlink(dir.file("dm/link.wav")));
    }
}

// What the tool says of inputs it cannot take whole and of outputs it cannot write.
TEST(DemodTool, SpecialFilesShortFilesAndWriteFailuresAreNamedWithTheirReason) {
    TempDir dir;
    fs::create_directories(dir.path() / "folder.wav");
    const ToolRun special = runTool(dir, {"--quiet", "--out-dir", dir.path().string(), dir.file("folder.wav"), "/dev/null"});
    EXPECT_EQ(special.status, 1);
    EXPECT_NE(special.errors.find("folder.wav: refused: it is a folder, not a recording"), std::string::npos) << special.errors;
    EXPECT_NE(special.errors.find("/dev/null: refused: it is a character device, not a recording"), std::string::npos);
    EXPECT_EQ(special.errors.find("ioctl"), std::string::npos) << special.errors;

    // A recording cut short: its header says 3000 frames, the file holds 2000 of them.
    writeWav(dir.file("cut.wav"), 22050, toneFrames(3000, 22050, 500.0, 5000.0));
    fs::resize_file(dir.file("cut.wav"), 44 + 2000 * 4);
    const ToolRun cut = runTool(dir, {"--quiet", "-o", dir.file("cut.out.wav"), dir.file("cut.wav")});
    EXPECT_EQ(cut.status, 0) << cut.errors;
    EXPECT_NE(cut.errors.find("cut.wav: warning: the file is shorter than its header says: the data chunk "
                              "declares 3000 frames (12000 bytes), the file holds 2000 frames (8000 bytes)"),
              std::string::npos) << cut.errors;
    EXPECT_EQ(readFrames(dir.file("cut.out.wav")).size(), 2u * 2000);

    // Outputs that cannot be written whole (a file-size limit stands in for a full disk):
    // every file's line says why, and no partial output is left.
    writeWav(dir.file("a.wav"), 48000, toneFrames(48000, 48000, 500.0, 5000.0));
    writeWav(dir.file("b.wav"), 48000, toneFrames(48000, 48000, 600.0, 5000.0));
    fs::create_directories(dir.path() / "out");
    const ToolRun full = runTool(dir, {"--quiet", "-j", "2", "--out-dir", dir.file("out"), dir.file("a.wav"), dir.file("b.wav")},
                                 [] {
                                     signal(SIGXFSZ, SIG_IGN);
                                     const rlimit limit{64 * 1024, 64 * 1024};
                                     setrlimit(RLIMIT_FSIZE, &limit);
                                 });
    EXPECT_EQ(full.status, 1);
    for (const char* name : {"a.wav: cannot write ", "b.wav: cannot write "}) {
        const auto line = full.errors.find(name);
        ASSERT_NE(line, std::string::npos) << full.errors;
        const std::string text = full.errors.substr(line, full.errors.find('\n', line) - line);
        EXPECT_NE(text.find(": File too large"), std::string::npos) << text;
    }
    EXPECT_TRUE(fs::is_empty(dir.path() / "out"));
}

// --version and --help on standard output with status 0; any option the tool does not know
// is "unknown option", wherever it stands.
TEST(DemodTool, VersionHelpAndUnknownOptions) {
    TempDir dir;
    const ToolRun version = runTool(dir, {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.output.rfind(std::string("kalvendor-demod (Kalvendor) ") + kProgramVersion + "\n", 0), 0u)
        << version.output;
    const ToolRun help = runTool(dir, {"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* option : {"--mode", "--tune", "--offset", "--centre", "--bandwidth", "--low", "--high", "--agc",
                               "--nb", "--aiqb", "--iq-delay", "--iq-gain", "--iq-phase", "-o, --out",
                               "--out-dir", "-j, --jobs", "-q, --quiet", "-h, --help", "--version"})
        EXPECT_NE(help.output.find(std::string("\n  ") + option + " "), std::string::npos) << option;

    struct Unknown {
        std::vector<std::string> args;
        const char* name;
    };
    for (const Unknown& u : {Unknown{{"a.wav", "--bogus"}, "--bogus"}, Unknown{{"--bogus"}, "--bogus"},
                             Unknown{{"--bogus=3", "a.wav"}, "--bogus"}, Unknown{{"a.wav", "-x"}, "-x"}}) {
        const ToolRun run = runTool(dir, u.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.errors.find(std::string("kalvendor-demod: unknown option ") + u.name + "\n"), std::string::npos)
            << run.errors;
        EXPECT_EQ(run.errors.find("needs a value"), std::string::npos) << run.errors;
    }
    const ToolRun missing = runTool(dir, {"a.wav", "--mode"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.errors.find("--mode needs a value"), std::string::npos) << missing.errors;
}

// Files of several rates and lengths, each its own tone: threads that shared any state,
// or wrote one file's audio under another's name, would show in the bytes.
TEST(DemodTool, FourThreadsWriteTheSameFilesAsOne) {
    TempDir dir;
    const int rates[] = {48000, 22050, 44100, 11025, 48000, 22050};
    std::vector<std::string> inputs;
    for (int k = 0; k < 6; ++k) {
        inputs.push_back(dir.file("in" + std::to_string(k) + ".wav"));
        writeWav(inputs.back(), rates[k], toneFrames(20000 + 7000 * k, rates[k], 600.0 + 150.0 * k, 7000.0));
    }
    for (const char* jobs : {"1", "4"}) {
        fs::create_directories(dir.path() / jobs);
        std::vector<std::string> args = {"--quiet", "--aiqb", "--offset", "200", "-j", jobs,
                                         "--out-dir", (dir.path() / jobs).string()};
        args.insert(args.end(), inputs.begin(), inputs.end());
        const ToolRun run = runTool(dir, args);
        ASSERT_EQ(run.status, 0) << run.errors;
    }
    for (int k = 0; k < 6; ++k) {
        const std::string name = "in" + std::to_string(k) + ".usb.wav";
        const auto one = fileBytes(dir.path() / "1" / name);
        ASSERT_GT(one.size(), 44u) << name;
        EXPECT_TRUE(one == fileBytes(dir.path() / "4" / name)) << name;
    }
}

TEST(DemodTool, InterruptedRunLeavesNoPartialOutput) {
    TempDir dir;
    writeWav(dir.file("long.wav"), 48000, toneFrames(48000 * 60, 48000, 900.0, 8000.0));
    // One thread, and four threads busy at once.
    for (const int jobs : {1, 4}) {
        const fs::path out = dir.path() / ("out" + std::to_string(jobs));
        fs::create_directories(out);
        std::vector<std::string> args = {"--quiet", "--aiqb", "-j", std::to_string(jobs), "--out-dir", out.string()};
        for (int k = 0; k < 20; ++k) { // many names, one recording
            const std::string name = dir.file("copy" + std::to_string(k) + ".wav");
            if (!fs::exists(name)) fs::create_symlink(dir.file("long.wav"), name);
            args.push_back(name);
        }
        const std::string errors = dir.file("stderr.txt");
        const pid_t pid = startTool(args, errors);
        auto partials = [&] {
            int n = 0;
            for (const auto& e : fs::directory_iterator(out))
                n += e.path().string().find(".partial-") != std::string::npos;
            return n;
        };
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (partials() < jobs && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_GE(partials(), jobs) << "fewer outputs being written than threads";
        kill(pid, SIGINT);
        const ToolRun run = finish(pid, errors);
        EXPECT_EQ(run.status, 130) << run.errors;
        int complete = 0;
        for (const auto& e : fs::directory_iterator(out)) {
            EXPECT_EQ(e.path().string().find(".partial-"), std::string::npos) << e.path();
            EXPECT_EQ(readFrames(e.path().string()).size(), 2u * 48000 * 60) << e.path(); // whole files only
            ++complete;
        }
        EXPECT_LT(complete, 20);
    }
}

// Inputs that are no regular file (a FIFO without a writer, a folder, a link to a device)
// are refused at once with their reason; the tool neither waits on them nor reads without
// end, and the other inputs are processed.
TEST(DemodTool, SpecialFilesAreRefusedWithoutWaiting) {
    TempDir dir;
    writeWav(dir.file("good.wav"), 22050, toneFrames(3000, 22050, 500.0, 5000.0));
    ASSERT_EQ(mkfifo(dir.file("fifo.wav").c_str(), 0600), 0);
    fs::create_directory(dir.file("folder.wav"));
    fs::create_symlink("/dev/zero", dir.file("zero.wav"));
    const std::string errors = dir.file("stderr.txt");
    const pid_t pid = startTool({"--quiet", "--out-dir", dir.path().string(), dir.file("fifo.wav"),
                                 dir.file("folder.wav"), dir.file("zero.wav"), dir.file("good.wav")},
                                errors);
    // Far longer than the tool needs; a tool that waits is ended and the test fails.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int status = 0;
    bool ended = false;
    while (!(ended = waitpid(pid, &status, WNOHANG) == pid) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        FAIL() << "kalvendor-demod waits on a special file";
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    std::ifstream in(errors);
    const std::string said((std::istreambuf_iterator<char>(in)), {});
    const std::pair<const char*, const char*> refusals[] = {
        {"fifo.wav", "a FIFO"}, {"folder.wav", "a folder"}, {"zero.wav", "a character device"}};
    for (const auto& [name, what] : refusals)
        EXPECT_NE(said.find(std::string(name) + ": refused: it is " + what + ", not a recording"),
                  std::string::npos)
            << said;
    EXPECT_EQ(readFrames(dir.file("good.usb.wav")).size(), 2u * 3000);
}

} // namespace
} // namespace kv
