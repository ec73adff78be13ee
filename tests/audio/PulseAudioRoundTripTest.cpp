// Against a real sound server: a PlayerM16 plays a known tone through PortAudio's ALSA
// "pulse" device into a private PulseAudio's null sink, a RecorderM16 captures the sink's
// monitor, and the captured tone has the frequency and level that were played. The
// player's mixer lines on the ALSA "pulse" control device are put back at Close.

#include "audio/BufferCursor.h"
#include "audio/Player.h"
#include "audio/Recorder.h"
#include "tests/audio/PrivatePulseFixture.h"
#include "tests/platform/sound/ScriptedDevice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <numbers>
#include <thread>
#include <vector>

namespace kv {
namespace {


using test::deviceNumberNamed;

constexpr int kFrames = 2048;
constexpr int kRate = 48000;
constexpr double kToneHz = 1000.0;
constexpr double kAmplitude = 10000.0;

using PulseAudioRoundTrip = test::PrivatePulseTest;

// Runs `handle` for every done buffer until `stop`, as the program's workers do.
template <class Set, class Handle>
std::thread worker(Set& set, AutoResetEvent& event, std::atomic<bool>& stop, Handle handle) {
    return std::thread([&set, &event, &stop, handle]() mutable {
        while (!stop) {
            event.wait(100);
            while (!stop && set.IsBufferDone()) {
                BufferCursor cursor(set);
                set.NextBuffer();
                handle(cursor);
            }
        }
    });
}

TEST_F(PulseAudioRoundTrip, ACapturedToneHasThePlayedFrequencyAndLevel) {
    int pulse = deviceNumberNamed("pulse");
    ASSERT_GE(pulse, 0) << "PortAudio does not list the ALSA pulse device";
    settings.sampleRate = kRate;
    devices.soundInDevice = pulse;
    devices.soundOutDevices[0] = pulse;
    devices.waveInDeviceCount = devices.waveOutDeviceCount = soundDeviceCount();

    // The speakers line of the "pulse" control device is the sink volume; start it at 50 %.
    auto mixer = openMixer(mixerIdOf(pulse));
    ASSERT_TRUE(mixer) << "the ALSA pulse control device does not open";
    MixerControl master;
    ASSERT_TRUE(mixer->findVolume(MixerLine::Speakers, master));
    ASSERT_TRUE(mixer->setValue(master, master.maximum / 2));
    uint32_t before = 0;
    ASSERT_TRUE(mixer->getValue(master, before));

    AutoResetEvent playDone, captureDone;
    PlayerM16 player(kFrames, kRate);
    player.setOutput(0, 1.0);  // the player sets the sink to 100 %
    RecorderM16 recorder(kFrames, kRate);
    const Outcome played = player.Open(playDone, false, devices);
    ASSERT_TRUE(played) << (played.notices().empty() ? "" : played.notices().back().text);
    uint32_t during = 0;
    ASSERT_TRUE(mixer->getValue(master, during));
    EXPECT_EQ(during, master.maximum);
    const Outcome captured = recorder.Start(captureDone, devices);
    ASSERT_TRUE(captured) << (captured.notices().empty() ? "" : captured.notices().back().text);

    std::atomic<bool> stop{false};
    int64_t phase = 0;
    std::thread play = worker(player, playDone, stop, [&](BufferCursor<PlayerM16>& cursor) {
        for (int n = 0; n < kFrames; ++n, ++phase) {
            int v = static_cast<int>(kAmplitude * std::sin(2 * std::numbers::pi * kToneHz * phase / kRate));
            cursor.PutSample(4 * n, v);
            cursor.PutSample(4 * n + 2, v);
        }
    });
    std::mutex lock;
    std::vector<int16_t> left;
    std::thread capture = worker(recorder, captureDone, stop, [&](BufferCursor<RecorderM16>& cursor) {
        std::lock_guard<std::mutex> hold(lock);
        for (int n = 0; n < kFrames; ++n)
            left.push_back(static_cast<int16_t>(cursor.GetSample(2 * n)));
    });
    // The device list may be read again while streams run (the configuration dialog does):
    // that must not end them.
    refreshSoundDevices();
    // Wait for 1.2 seconds of captured tone (at most ten seconds).
    for (int i = 0; i < 200; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::lock_guard<std::mutex> hold(lock);
        int64_t loud = 0;
        for (int16_t s : left)
            loud += std::abs(s) > kAmplitude / 2;
        if (loud > 4 * kRate / 5)  // 1.2 s: 2/3 of a sine's samples lie above half its level
            break;
    }
    stop = true;
    play.join();
    capture.join();
    recorder.Stop();
    player.Close();

    uint32_t after = 0;
    ASSERT_TRUE(mixer->getValue(master, after));
    EXPECT_EQ(after, before);

    // The last second of the capture: frequency from zero crossings, level from the RMS.
    std::lock_guard<std::mutex> hold(lock);
    ASSERT_GE(left.size(), static_cast<size_t>(6 * kRate / 5));
    std::vector<int16_t> tail(left.end() - kRate, left.end());
    int crossings = 0;
    double power = 0;
    for (size_t i = 1; i < tail.size(); ++i) {
        crossings += (tail[i - 1] < 0) != (tail[i] < 0);
        power += static_cast<double>(tail[i]) * tail[i];
    }
    double measuredHz = crossings / 2.0;
    double rms = std::sqrt(power / (tail.size() - 1));
    RecordProperty("measuredHz", std::to_string(measuredHz));
    RecordProperty("rms", std::to_string(rms));
    EXPECT_NEAR(measuredHz, kToneHz, 5.0);
    EXPECT_NEAR(rms, kAmplitude / std::sqrt(2.0), 0.05 * kAmplitude / std::sqrt(2.0));
}

// The buffering a set asks for reaches the device: the playback stream then holds a
// fraction of what it holds by default, the capture stream about one block.
TEST_F(PulseAudioRoundTrip, AskedForBufferingTheDeviceHoldsLess) {
    int pulse = deviceNumberNamed("pulse");
    ASSERT_GE(pulse, 0) << "PortAudio does not list the ALSA pulse device";
    settings.sampleRate = kRate;
    devices.soundInDevice = pulse;
    devices.soundOutDevices[0] = pulse;
    devices.waveInDeviceCount = devices.waveOutDeviceCount = soundDeviceCount();

    AutoResetEvent event;
    double held[2][2] = {};  // [asked][input]
    for (int asked = 0; asked < 2; ++asked) {
        PlayerM16 player(kFrames, kRate);
        RecorderM16 recorder(kFrames, kRate);
        if (asked) {
            player.setBuffering(2, StreamBuffering{kFrames / 4, kFrames / 2});
            recorder.setBuffering(StreamBuffering{kFrames / 4, kFrames});
        }
        ASSERT_TRUE(player.Open(event, false, devices));
        ASSERT_TRUE(recorder.Start(event, devices));
        held[asked][0] = player.stream()->deviceLatencySeconds();
        held[asked][1] = recorder.stream()->deviceLatencySeconds();
        recorder.Stop();
        player.Close();
    }
    RecordProperty("playbackDefaultMs", std::to_string(1000 * held[0][0]));
    RecordProperty("playbackAskedMs", std::to_string(1000 * held[1][0]));
    EXPECT_GT(held[1][0], 0.0);
    EXPECT_LE(held[1][0], 1.5 * (kFrames / 2) / kRate);  // about half a block
    EXPECT_LT(held[1][0], held[0][0]);
    EXPECT_GT(held[1][1], 0.0);
    EXPECT_LE(held[1][1], 1.5 * kFrames / kRate);  // about one block
}

} // namespace
} // namespace kv
