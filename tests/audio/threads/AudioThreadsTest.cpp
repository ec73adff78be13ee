// The audio input and output threads on the simulated receiver and the virtual output,
// in real time.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <mutex>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "audio/fifo_sample.h"
#include "audio/threads/AudioIn.h"
#include "audio/threads/AudioOut.h"
#include "dsp/Modes.h"
#include "link/USBlink.h"
#include "dsp/receive/DisplayFrame.h"
#include "panel/FrontPanel.h"
#include "tests/support/ReceiverFromRecord.h"
#include "platform/sound/SoundDevices.h"
#include "settings/FileHelpers.h"
#include "platform/core/RelaxedAccess.h"
#include "settings/SettingsRecord.h"
#include "settings/TraceFile.h"
#include "sim/SimulatedQ210.h"
#include "sim/SimulatedReceiverDevice.h"
#include "tests/platform/sound/ScriptedDevice.h"
#include "tests/support/SoundDeviceLookup.h"

namespace kv {
namespace {

SoundDeviceChoice devices;  // the devices the sets open; fresh for every test

using namespace std::chrono_literals;

// Every buffer the chain processes asks the wave player whether it plays: the probe notes
// the chain's display flag at that moment.
class DisplaySkipProbe : public IqFileSource {
public:
    bool isPlaying() const override {
        std::lock_guard<std::mutex> hold(lock);
        if (in != nullptr) flags.push_back(in->chain().displaySkip());
        return false;
    }
    int readFrames(int16_t*, int) override { return 0; }
    void blockPlayed() override {}
    std::vector<bool> taken() const {
        std::lock_guard<std::mutex> hold(lock);
        return flags;
    }
    AudioIn* in = nullptr;
    mutable std::mutex lock;
    mutable std::vector<bool> flags;
};

// Records what the output thread plays.
class PlayedAudio : public OutputRecordSink {
public:
    bool isRecording() const override { return true; }
    void bringToFront() override {}
    void writeFrames(const int16_t* stereo, int frames) override {
        std::lock_guard<std::mutex> hold(lock);
        bool silent = true;
        for (int i = 0; i < 2 * frames; ++i) silent = silent && stereo[i] == 0;
        blocks.push_back(silent);
        right.insert(right.end(), frames, 0.0);
        for (int n = 0; n < frames; ++n) right[right.size() - frames + n] = stereo[2 * n + 1];
    }
    std::mutex lock;
    std::vector<bool> blocks;  // true: a silent block
    std::vector<double> right;
};

class AudioThreadsTest : public ::testing::Test {
protected:
    void SetUp() override {
        setDefaults(settings);
        devices = {};
        settings.sampleRate = 48000;
        settings.mode = kModeUsb;
        settings.inputMode = 0;
        settings.agcMode = -1;
        settings.iqSampleDelay = 1;
        settings.iqGain = sim::kIqGainCorrection;
        settings.iqPhaseDeg = sim::kIqPhaseCorrectionDeg;
        settings.referenceTrimHz = sim::kReferenceErrorHz;
        settings.outputLevel = 0;
        installSimulatedReceiver();
        receiver = test::deviceNumberNamed(SimulatedReceiverDevice::kName, SoundDirection::Input);
        output = test::deviceNumberNamed("Virtual output", SoundDirection::Output);
        ASSERT_GE(receiver, 0);
        ASSERT_GE(output, 0);
        devices.waveInDeviceCount = soundDeviceCount();  // keep the devices chosen here
        devices.waveOutDeviceCount = soundDeviceCount();
        devices.soundInDevice = receiver;
        devices.soundOutDevices[0] = output;
        settings.outputSelect = 0;
    }

    int receiver = -1;
    int output = -1;
};

TEST_F(AudioThreadsTest, BuffersThatQueueUpAreCaughtUpWithoutDrawing) {
    Receiver receiver;
    test::loadFromRecord(receiver);
    FrontPanel panel(receiver, nullptr, nullptr, nullptr, nullptr);
    fifo_sample left, right;
    DisplaySkipProbe probe;
    AudioIn in(nullptr, panel.receiver.params(), &left, &right, &probe);
    probe.in = &in;
    ASSERT_TRUE(in.Start(devices));
    std::this_thread::sleep_for(150ms);
    std::size_t before = 0;
    {
        // Keep the worker out while several buffers complete (seven are queued).
        CriticalSection::Hold hold(in.lock());
        before = probe.taken().size();
        std::this_thread::sleep_for(200ms);
    }
    std::this_thread::sleep_for(250ms);
    in.Stop();

    // At 48000 Hz a buffer takes 42.7 ms, so about four buffers completed during the hold
    // and are processed in one wake-up right after it: the first is drawn, the others and
    // the first of the next wake-up are not.
    const std::vector<bool> flags = probe.taken();
    ASSERT_GE(flags.size(), before + 8);
    std::size_t firstSkipped = before;
    while (firstSkipped < flags.size() && !flags[firstSkipped]) ++firstSkipped;
    ASSERT_LT(firstSkipped, flags.size());
    EXPECT_EQ(firstSkipped, before + 1);  // the first buffer of the catch-up is drawn
    std::size_t run = 0;
    while (firstSkipped + run < flags.size() && flags[firstSkipped + run]) ++run;
    EXPECT_GE(run, 3u);
    // Drawing resumes after the catch-up (later wake-ups may still catch up a buffer or
    // two on a busy machine, so only the next buffer is pinned down).
    ASSERT_LT(firstSkipped + run, flags.size());
    EXPECT_FALSE(flags[firstSkipped + run]);
}

TEST_F(AudioThreadsTest, AStalledGuiLosesDisplayFramesButNoCaptureBuffer) {
    Receiver receiver;
    test::loadFromRecord(receiver);
    FrontPanel panel(receiver, nullptr, nullptr, nullptr, nullptr);
    std::atomic<int> notices{0};
    DisplayMailbox display([&] { ++notices; });
    AudioIn in(nullptr, panel.receiver.params(), nullptr, nullptr);
    in.setDisplaySink(&display);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(in.Start(devices));
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(display.take());
    auto newest = [&] { return std::max(display.latest().panadapter.frame, display.latest().output.frame); };
    const uint32_t before = newest();
    const int noticesBefore = notices.load();

    std::this_thread::sleep_for(2s);  // the GUI thread is busy elsewhere
    uint32_t processed = 0;
    {
        CriticalSection::Hold hold(in.lock());
        processed = in.chain().bufferCount;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_TRUE(display.take());
    const uint32_t after = newest();
    in.Stop();

    // Capture went on at its own pace: no buffer lost while the frames waited.
    const double expected = seconds * 48000.0 / 2048.0;
    EXPECT_GT(processed, expected - 3) << "capture buffers lost";
    // The one frame taken after the stall is the newest; the ones in between are gone,
    // and the whole stall cost a single notice.
    EXPECT_GE(after - before, static_cast<uint32_t>(2.0 * 48000.0 / 2048.0) - 3);
    EXPECT_EQ(notices.load() - noticesBefore, 1);
}

TEST_F(AudioThreadsTest, ThreadObjectsWriteTheirTraceMarkers) {
    const std::string path = ::testing::TempDir() + "audio_threads_trace.txt";
    ASSERT_TRUE(createForWrite(traceFile, path.c_str()));
    {
        Receiver receiver;
        test::loadFromRecord(receiver);
        FrontPanel panel(receiver, nullptr, nullptr, nullptr, nullptr);
        AudioIn in(nullptr, panel.receiver.params(), nullptr, nullptr);
        AudioOut out(nullptr, &panel, nullptr, nullptr);
        ASSERT_TRUE(in.Start(devices));
        ASSERT_TRUE(out.Start(devices));
        in.Stop();
        out.Stop();
    }
    flushAndClose(traceFile);
    std::ifstream file(path);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Construction, Start, Stop, destruction; the player adds its own " pl0" when it opens
    // and " pl3" when it is destroyed.
    std::string ours;
    for (std::size_t at = 0; at + 5 <= text.size(); at += 5)
        if (text.compare(at, 3, " ai") == 0 || text.compare(at, 3, " ao") == 0) ours += text.substr(at, 5);
    EXPECT_EQ(ours, " ai0\n ai1\n ao1\n ai3\n ao2\n ao2\n ai3\n");
}

// A running set that cannot be reopened at the new rate makes Restart fail with the set's
// own box (neither thread object can show one itself: their libraries link no GUI).
TEST_F(AudioThreadsTest, RestartReportsASetThatCannotBeReopened) {
    auto device = std::make_shared<test::ScriptedDevice>("Scripted 48 kHz only", 2, 2, std::vector<int>{48000});
    test::Registered registered(device);
    const int scripted = test::deviceNumberNamed("Scripted 48 kHz only");
    devices.soundInDevice = scripted;
    devices.soundOutDevices[0] = scripted;
    devices.waveInDeviceCount = devices.waveOutDeviceCount = soundDeviceCount();
    Receiver receiver;
    test::loadFromRecord(receiver);
    FrontPanel panel(receiver, nullptr, nullptr, nullptr, nullptr);
    AudioIn in(nullptr, panel.receiver.params(), nullptr, nullptr);
    AudioOut out(nullptr, &panel, nullptr, nullptr);
    ASSERT_TRUE(in.Start(devices));
    ASSERT_TRUE(out.Start(devices));

    receiver.setSampleRate(22050);
    in.publishParams(panel.receiver.params());
    out.publishParams(panel.receiver.params());
    struct Case {
        const char* what;
        Outcome outcome;
        const char* caption;
    };
    const Case cases[] = {{"input", in.Restart(devices), "Recorder"}, {"output", out.Restart(devices), "Player"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(c.outcome.ok());
        ASSERT_EQ(c.outcome.notices().size(), 1u);
        EXPECT_EQ(c.outcome.notices()[0].text, "Format not supported");
        EXPECT_EQ(c.outcome.notices()[0].caption, c.caption);
    }
    EXPECT_FALSE(in.captureSet()->isActive());
    EXPECT_FALSE(out.playbackSet()->isActive());
}

TEST_F(AudioThreadsTest, RestartWhileStoppedKeepsTheNewSetStopped) {
    Receiver receiver;
    test::loadFromRecord(receiver);
    FrontPanel panel(receiver, nullptr, nullptr, nullptr, nullptr);
    AudioIn in(nullptr, panel.receiver.params(), nullptr, nullptr);
    AudioOut out(nullptr, &panel, nullptr, nullptr);
    receiver.setSampleRate(22050);
    in.publishParams(panel.receiver.params());
    out.publishParams(panel.receiver.params());
    EXPECT_TRUE(in.Restart(devices));
    EXPECT_TRUE(out.Restart(devices));
    ASSERT_NE(in.captureSet(), nullptr);
    EXPECT_FALSE(in.captureSet()->isActive());
    EXPECT_EQ(in.captureSet()->sampleRate(), 22050);
    EXPECT_FALSE(out.playbackSet()->isActive());
    EXPECT_EQ(out.playbackSet()->sampleRate(), 22050);
}

TEST_F(AudioThreadsTest, TheLatencySettingSetsThePlaybackDepthAtTheNextOpen) {
    Receiver receiver;
    test::loadFromRecord(receiver);
    FrontPanel panel(receiver, nullptr, nullptr, nullptr, nullptr);
    AudioOut out(nullptr, &panel, nullptr, nullptr);
    out.publishParams(panel.receiver.params());
    ASSERT_TRUE(out.Start(devices));
    EXPECT_EQ(out.playbackSet()->queuedBuffers(), 3);  // the default, 128 ms at 48000 Hz
    EXPECT_EQ(out.figures().depth.fillTarget, 2048);
    out.setLatency(300);
    EXPECT_EQ(out.playbackSet()->queuedBuffers(), 3);  // not while it plays
    ASSERT_TRUE(out.Restart(devices));
    EXPECT_EQ(out.playbackSet()->queuedBuffers(), 8);
    EXPECT_EQ(out.figures().depth.latencyLimit, 8192);
    out.Stop();
}

TEST_F(AudioThreadsTest, ReceiverToOutputRunsInRealTimeWithoutLosingABuffer) {
    Receiver receiver;
    test::loadFromRecord(receiver);
    FrontPanel panel(receiver, nullptr, nullptr, nullptr, nullptr);
    // The USB station of the simulated band: a 1200 Hz tone with the receiver's power-on LO.
    receiver.setFixedBandTuning(7000000, static_cast<int32_t>(sim::SimulatedQ210::kPowerOnLoHz *
                                                              (48000000.0 + sim::kReferenceErrorHz) / 48000000.0));
    fifo_sample left, right;
    PlayedAudio played;  // outlives the output thread that writes it
    AudioIn in(nullptr, panel.receiver.params(), &left, &right);
    AudioOut out(nullptr, &panel, &left, &right);
    out.publishParams(panel.receiver.params());
    out.setOutputRecorder(&played);

    ASSERT_TRUE(out.Start(devices));
    ASSERT_TRUE(in.Start(devices));
    const auto start = std::chrono::steady_clock::now();
    // Meanwhile the main thread works the panel as the user interface does (with the same
    // values, so that the output stays comparable) and publishes the parameters each time.
    while (std::chrono::steady_clock::now() - start < 3s) {
        std::this_thread::sleep_for(100ms);
        panel.tune();
        panel.setModeDefaults();
        in.publishParams(panel.receiver.params());
        out.publishParams(panel.receiver.params());
        in.SetReferenceMode(0);
        in.EnableProcessing();
        out.setVolume(0.5);
    }
    out.Stop();  // first, so that what played was all captured in steady state
    in.Stop();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    uint32_t processed = 0;
    {
        CriticalSection::Hold hold(in.lock());  // a buffer done before the stop may still run
        processed = in.chain().bufferCount;
    }
    const double expected = seconds * 48000.0 / 2048.0;
    EXPECT_GT(processed, expected - 3) << "capture buffers lost";
    EXPECT_LT(processed, expected + 9);  // the ring completes at most its 7 queued early

    std::lock_guard<std::mutex> hold(played.lock);
    ASSERT_GT(played.blocks.size(), 60u);
    // After the queue has filled once, the output keeps a block in reserve; a late capture
    // buffer makes it play one block of silence and keeps the data for the next one, so
    // an underrun loses nothing, but it should be rare.
    std::size_t first = 0;
    while (first < played.blocks.size() && played.blocks[first]) ++first;
    ASSERT_LT(first, 12u);
    std::vector<double> stream;  // the played blocks with sound, in order
    int silentAfter = 0;
    for (std::size_t i = first; i < played.blocks.size(); ++i) {
        if (played.blocks[i]) {
            ++silentAfter;
            continue;
        }
        stream.insert(stream.end(), played.right.begin() + i * 2048, played.right.begin() + (i + 1) * 2048);
    }
    EXPECT_LE(silentAfter, 2) << "output underran";

    // The stream is the station's tone, block after block without a gap: its phase
    // advances by the same step from each block to the next (the digital shift moves in
    // steps of fs/4096, so the tone lies a few hertz off 1200 Hz). The first two blocks
    // carry the start of the filter and the DC removal.
    std::vector<double> phase;
    for (std::size_t b = 2 * 2048; b + 2048 <= stream.size(); b += 2048) {
        double c = 0, s = 0;
        for (int k = 0; k < 2048; ++k) {
            c += stream[b + k] * std::cos(2 * std::numbers::pi * 1200.0 * (b + k) / 48000.0);
            s += stream[b + k] * std::sin(2 * std::numbers::pi * 1200.0 * (b + k) / 48000.0);
        }
        EXPECT_GT(std::hypot(c, s) / 1024, 1000.0) << "block " << b / 2048;
        phase.push_back(std::atan2(s, c));
    }
    ASSERT_GT(phase.size(), 40u);
    auto step = [&](std::size_t i) { return std::remainder(phase[i + 1] - phase[i], 2 * std::numbers::pi); };
    const double typical = step(phase.size() / 2);
    for (std::size_t i = 0; i + 1 < phase.size(); ++i)
        EXPECT_NEAR(std::remainder(step(i) - typical, 2 * std::numbers::pi), 0.0, 0.1) << "gap after block " << i;
}

TEST_F(AudioThreadsTest, PanelTunesTheReceiverThroughTheLinkAndItsStationIsHeard) {
    // The whole road: the panel's tuning goes out on the link to the simulated receiver,
    // its replies come back in-band through the capture and the data decoder, and the AM
    // station of the new band plays on the virtual output.
    devices.soundOutDevices[2] = receiver;
    settings.mode = kModeAm;
    settings.tunedHz = 7255000;  // the AM broadcast station (1 kHz tone)
    settings.centerHz = 7265000;
    Receiver receiver;
    test::loadFromRecord(receiver);
    FrontPanel panel(receiver, nullptr, nullptr, nullptr, nullptr);
    fifo_sample left, right;
    PlayedAudio played;
    AudioIn in(nullptr, panel.receiver.params(), &left, &right);
    AudioOut out(nullptr, &panel, &left, &right);
    USBlink link(nullptr, [&in] { in.PostTuningReset(); });
    PushReceivedPort<USBlink> replies(link);
    in.setLink(&replies);
    LinkTuning<USBlink> tuning(link);
    panel.link = &tuning;
    panel.devices = &devices;
    out.setOutputRecorder(&played);

    ASSERT_TRUE(out.Start(devices));
    ASSERT_TRUE(in.Start(devices));
    ASSERT_TRUE(link.startLink(devices));
    std::this_thread::sleep_for(200ms);
    link.sendStart();
    ReplyData info{};
    EXPECT_TRUE(link.requestInfo(info)) << "no reply decoded from the capture";

    panel.applySavedTuning();
    in.publishParams(panel.receiver.params());
    out.publishParams(panel.receiver.params());
    EXPECT_EQ(link.lastFrequencySent(), panel.loValue);
    std::this_thread::sleep_for(1500ms);  // the frames reach the receiver, the audio settles
    std::size_t from = 0;
    {
        std::lock_guard<std::mutex> hold(played.lock);
        from = played.right.size();
    }
    std::this_thread::sleep_for(1000ms);
    out.Stop();
    in.Stop();

    std::lock_guard<std::mutex> hold(played.lock);
    ASSERT_GT(played.right.size(), from + 16 * 1024);
    std::vector<double> heard(played.right.begin() + from, played.right.end());
    double tone = 0, others = 0;
    for (std::size_t at = 0; at + 1024 <= heard.size(); at += 1024) {
        auto amplitude = [&](double hz) {
            double c = 0, s = 0;
            for (int k = 0; k < 1024; ++k) {
                c += heard[at + k] * std::cos(2 * std::numbers::pi * hz * k / 48000.0);
                s += heard[at + k] * std::sin(2 * std::numbers::pi * hz * k / 48000.0);
            }
            return 2 * std::hypot(c, s) / 1024;
        };
        tone += amplitude(1000.0);
        others += std::max({amplitude(500.0), amplitude(1500.0), amplitude(2500.0)});
    }
    EXPECT_GT(tone, 100.0 * 16);  // above 100 in every window on average
    EXPECT_GT(tone, 20.0 * others);
}

} // namespace
} // namespace kv
