// The output's mixer volume and the restart of the running audio chain, on virtual
// devices: the simulated receiver as I/Q source, "Virtual output" for the audio, and a
// receiver behind the link device that notes every opening.

#include "app/AudioRestart.h"
#include "audio/fifo_sample.h"
#include "audio/threads/AudioIn.h"
#include "audio/threads/AudioOut.h"
#include "audio/threads/Volume.h"
#include "link/USBlink.h"
#include "panel/FrontPanel.h"
#include "tests/support/ReceiverFromRecord.h"
#include "platform/gui/MessageBox.h"
#include "platform/core/RelaxedAccess.h"
#include "platform/shell/Shell.h"
#include "platform/sound/SoundDevices.h"
#include "platform/sound/VirtualDevice.h"
#include "settings/SettingsRecord.h"
#include "sim/SimulatedQ210.h"
#include "sim/SimulatedReceiverDevice.h"
#include "tests/support/MessageBoxRecorder.h"
#include "tests/support/SoundDeviceLookup.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kv {
namespace {

// Shared by reference: every Start reads it, the panel holds its address, and the restart test
// changes slot 2 in place. Slot 0 is the audio output, slot 2 the link to the receiver.
SoundDeviceChoice devices;  // the devices the sets open; fresh for every test

using namespace std::chrono_literals;

// The receiver's control input: a fresh simulated receiver at every opening, so that what
// it was told since the last opening can be read.
class LinkReceiver : public VirtualDevice {
public:
    std::string name() const override { return "Restart test receiver"; }
    int inputChannels() const override { return 0; }
    int outputChannels() const override { return 2; }
    bool supportsRate(int rate) const override { return rate == 48000 || rate == 22050; }
    // Replacing the receiver discards the started state of the previous opening, so
    // startedSinceOpening() can only report a Start that came over the newest one. The rates pile
    // up instead and show how often the link was opened, and in which order.
    void openedOutput(int sampleRate) override {
        std::lock_guard hold(lock_);
        receiver_ = std::make_unique<sim::SimulatedQ210>(sampleRate);
        rates_.push_back(sampleRate);
    }
    void play(const int16_t* stereo, int frames) override {
        std::lock_guard hold(lock_);
        if (receiver_) receiver_->play(stereo, frames);
    }
    // Returns a copy made under the lock, so a later opening cannot change the list while a test
    // compares it.
    std::vector<int> rates() {
        std::lock_guard hold(lock_);
        return rates_;
    }
    bool startedSinceOpening() {
        std::lock_guard hold(lock_);
        return receiver_ && receiver_->state().started;
    }

private:
    std::mutex lock_;
    std::unique_ptr<sim::SimulatedQ210> receiver_;
    std::vector<int> rates_;
};

// Forwards the panel's tuning to the link and notes it.
class NotedTuning : public ReceiverTuning {
public:
    explicit NotedTuning(USBlink& link) : link_(link) {}
    void tuneReceiver(int32_t loHz, bool force) override {
        // Unforced tunings pass through uncounted, so ordinary retuning does not disturb the
        // expected count.
        forced += force ? 1 : 0;
        link_.tuneReceiver(loHz, force);
    }
    int forced = 0;

private:
    USBlink& link_;
};

class AudioChainTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::recordMessageBoxTexts(boxes);
        setDefaults(settings);
        devices = {};
        settings.sampleRate = 48000;
        settings.volume = 1.0;
        installSimulatedReceiver();
        registerVirtualDevice(linkReceiver);
        // Device numbers come from the current list, so both virtual devices have to be registered
        // before the lookups.
        devices.soundInDevice = test::deviceNumberNamed(SimulatedReceiverDevice::kName);
        devices.soundOutDevices[0] = test::deviceNumberNamed("Virtual output");
        devices.soundOutDevices[2] = test::deviceNumberNamed(linkReceiver->name());
        ASSERT_GE(devices.soundInDevice, 0);
        ASSERT_GE(devices.soundOutDevices[0], 0);
        ASSERT_GE(devices.soundOutDevices[2], 0);
        settings.outputSelect = 0;
        // Counted after the registrations, so the totals include the virtual devices.
        devices.waveInDeviceCount = soundDeviceCount();  // keep the devices chosen here
        devices.waveOutDeviceCount = soundDeviceCount();
    }
    // The fixture is built anew for each test, so its receiver must leave the device list before
    // the next one registers under the same name. The recorder writes into `boxes`, a member, and
    // has to go before the fixture does.
    void TearDown() override {
        unregisterVirtualDevice(linkReceiver);
        setMessageBoxResponder({});
    }

    std::shared_ptr<LinkReceiver> linkReceiver = std::make_shared<LinkReceiver>();
    std::vector<std::string> boxes;
};

TEST_F(AudioChainTest, VolumeIsAFractionOfTheSpeakersControl) {
    Receiver receiver;
    test::loadFromRecord(receiver);
    FrontPanel panel(receiver, nullptr, nullptr, nullptr, nullptr);
    AudioOut out(nullptr, &panel, nullptr, nullptr);

    // Before the device is open there is no mixer, but the output boost follows at once.
    EXPECT_FALSE(setVolume(out, 0.7));
    EXPECT_EQ(out.volume(), 0.7);
    EXPECT_EQ(getVolume(out), 0.0);

    ASSERT_TRUE(out.Start(devices));
    ASSERT_TRUE(setVolume(out, 0.5));
    EXPECT_EQ(out.volume(), 0.5);
    const PlayerM16* set = out.playbackSet();
    const MixerControl& control = set->lastVolumeControl;
    EXPECT_EQ(control.maximum, 65535u);
    uint32_t value = 0;
    ASSERT_TRUE(set->mixer()->getValue(control, value));
    // 0.5 * 65535 = 32767.5, stored as 32767. Read back, 32767 / 65535 = 0.49999237; the
    // neighbouring step 32768 would give 0.50000763, far outside the tolerance of 1e-8.
    EXPECT_EQ(value, 32767u);  // truncated, not rounded
    EXPECT_NEAR(getVolume(out), 0.49999237, 1e-8);

    EXPECT_TRUE(setVolume(out, 0.0));
    // Both ends of the range convert without a remainder, 0 / 65535 and 65535 / 65535, so exact
    // comparison works here.
    EXPECT_EQ(getVolume(out), 0.0);
    EXPECT_TRUE(setVolume(out, 1.0));
    EXPECT_EQ(getVolume(out), 1.0);
    // A fraction outside 0..1 sets the nearest end of the control's range.
    EXPECT_TRUE(setVolume(out, -0.25));
    EXPECT_EQ(getVolume(out), 0.0);
    EXPECT_TRUE(setVolume(out, 1.5));
    // 1.5 * 65535 would be 98302.5, beyond the maximum of 65535; the call still reports success.
    EXPECT_EQ(getVolume(out), 1.0);
    out.Stop();
    EXPECT_TRUE(boxes.empty());
}

// Stands in for the desktop's volume control: runs until it is terminated.
class StandInVolumeControl {
public:
    // Puts a script named like the real mixer program into a folder of its own and that folder
    // first in PATH, so the launch finds the script even where the real one is installed. The
    // process id in the folder name keeps test processes running side by side apart.
    StandInVolumeControl() {
        dir_ = std::filesystem::temp_directory_path() / ("kv_restart_bin_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        const auto script = dir_ / "pavucontrol";
        // The temporary stream closes at the end of this statement, so the script is complete
        // before anything runs it.
        std::ofstream(script) << "#!/bin/sh\nwhile :; do /bin/sleep 0.05; done\n";
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        savedPath_ = std::getenv("PATH") ? std::getenv("PATH") : "";
        setenv("PATH", (dir_.string() + ":/usr/bin:/bin").c_str(), 1);
    }
    // Ends the process first, also when an ASSERT left the test early, and only then removes the
    // script it runs from.
    ~StandInVolumeControl() {
        closeVolumeControl();
        setenv("PATH", savedPath_.c_str(), 1);
        std::filesystem::remove_all(dir_);
    }

private:
    std::filesystem::path dir_;
    std::string savedPath_;
};

// Polls the process's stat entry every 10 ms. A line such as "1234 (pavucontrol) Z 1" is a zombie:
// it has exited and only waits to be reaped, so it counts as gone, as does a missing entry.
bool processGone(long pid, std::chrono::milliseconds within) {
    const auto end = std::chrono::steady_clock::now() + within;
    while (std::chrono::steady_clock::now() < end) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        if (!std::getline(stat, line) || line.find(") Z") != std::string::npos) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

TEST_F(AudioChainTest, RestartAtANewRateReplacesEveryBufferSetAndRetunes) {
    StandInVolumeControl standIn;
    settings.tunedHz = 7000000;
    settings.centerHz = 7000000;
    Receiver receiver;
    test::loadFromRecord(receiver);
    FrontPanel panel(receiver, nullptr, nullptr, nullptr, nullptr);
    fifo_sample left, right;
    AudioIn in(nullptr, panel.receiver.params(), &left, &right);
    AudioOut out(nullptr, &panel, &left, &right);
    // The callback refers to `in`, which is declared earlier and therefore outlives the link.
    USBlink link(nullptr, [&in] { in.PostTuningReset(); });
    NotedTuning tuning(link);
    panel.link = &tuning;
    panel.devices = &devices;

    ASSERT_TRUE(out.Start(devices));
    ASSERT_TRUE(in.Start(devices));
    ASSERT_TRUE(link.startLink(devices));
    ASSERT_TRUE(startVolumeControl(VolumePage::Playback));
    // Kept now, because after the restart volumeControlProcessId() returns 0 and the old process
    // could no longer be looked up.
    const long volumeControl = volumeControlProcessId();
    ASSERT_GT(volumeControl, 0);

    std::vector<Notice> notices;
    auto note = [&notices](const Outcome& step) {
        notices.insert(notices.end(), step.notices().begin(), step.notices().end());
    };
    // The threads' hand-over follows the receiver, as in the program.
    const int connection = receiver.connectParams([&](const ReceiverParams& p) {
        in.publishParams(p);
        out.publishParams(p);
    });
    // restartAudio takes no rate argument, so the new rate has to be set, with the hand-over above
    // already connected, before it is called.
    receiver.setSampleRate(22050);
    EXPECT_TRUE(restartAudio(in, out, link, panel, devices, note));

    ASSERT_NE(in.captureSet(), nullptr);
    EXPECT_EQ(in.captureSet()->sampleRate(), 22050);
    EXPECT_TRUE(in.captureSet()->isActive());
    ASSERT_NE(out.playbackSet(), nullptr);
    EXPECT_EQ(out.playbackSet()->sampleRate(), 22050);
    EXPECT_TRUE(out.playbackSet()->isActive());
    EXPECT_TRUE(link.isOpen());
    // One opening from startLink and one from the restart; a further entry would mean the link was
    // reopened needlessly.
    EXPECT_EQ(linkReceiver->rates(), (std::vector<int>{48000, 22050}));

    // Re-tuned (forced) and announced again on the new link set.
    EXPECT_EQ(tuning.forced, 1);
    EXPECT_EQ(link.lastFrequencySent(), panel.loValue);
    // Start reaches the simulated receiver as played audio, some time after restartAudio has
    // returned, hence the wait of up to 3 s.
    const auto end = std::chrono::steady_clock::now() + 3s;
    while (!linkReceiver->startedSinceOpening() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(linkReceiver->startedSinceOpening()) << "no Start after the link was reopened";

    EXPECT_EQ(volumeControlProcessId(), 0);
    EXPECT_TRUE(processGone(volumeControl, 2000ms)) << "the volume control still runs";

    // Without a receiver control device the link is left alone.
    relaxedStore(devices.soundOutDevices[2], -1);
    receiver.setSampleRate(48000);
    EXPECT_TRUE(restartAudio(in, out, link, panel, devices, note));
    // Still two openings, although the capture set below has moved back to 48000.
    EXPECT_EQ(linkReceiver->rates().size(), 2u);
    EXPECT_EQ(in.captureSet()->sampleRate(), 48000);

    // The callback holds references to `in` and `out`, which are destroyed before the receiver, so
    // it is disconnected first.
    receiver.forget(connection);
    in.Stop();
    out.Stop();
    // The streamed text is evaluated only when the expectation fails, so front() is not called on
    // an empty vector.
    EXPECT_TRUE(notices.empty()) << notices.front().text;
    EXPECT_TRUE(boxes.empty()) << boxes.front();
}

} // namespace
} // namespace kv
