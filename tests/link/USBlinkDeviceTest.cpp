// The link thread on a sound device: a virtual playback device with the simulated Q210
// behind it reads what the link plays, and answers information requests by handing the
// simulator's reply frame to the link as the capture side's in-band decoder would.

#include "link/protocol/ReceiverCommands.h"
#include "link/USBlink.h"
#include "tests/link/FreshHardware.h"
#include "platform/sound/SoundDevices.h"
#include "platform/sound/VirtualDevice.h"
#include "settings/SettingsRecord.h"
#include "sim/ReceiverState.h"
#include "sim/SimulatedQ210.h"
#include "sim/WireFormat.h"
#include "tests/support/SoundDeviceLookup.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>

namespace kv {
namespace {

SoundDeviceChoice devices;  // the devices the sets open; fresh for every test

constexpr const char* kDeviceName = "Link test receiver";

class TestReceiver : public VirtualDevice {
public:
    std::string name() const override { return kDeviceName; }
    int inputChannels() const override { return 0; }
    int outputChannels() const override { return 2; }
    bool supportsRate(int rate) const override { return rate == 48000 || rate == 44100 || rate == 22050 || rate == 11025; }

    // Each opening starts a fresh simulator at the new rate, so nothing the receiver learned
    // before a restart can satisfy a later check.
    void openedOutput(int sampleRate) override {
        std::lock_guard hold(lock_);
        sim_ = std::make_unique<sim::SimulatedQ210>(sampleRate);
        rate_ = sampleRate;
        ++opens_;
    }

    void play(const int16_t* stereo, int frames) override {
        std::lock_guard hold(lock_);
        if (!sim_) return;
        sim_->play(stereo, frames);
        // Information requests and Go are answered, as the capture side's decoder would
        // hand the replies on.
        const int requests = sim_->state().infoRequests;
        const int gos = sim_->state().goCount;
        if (USBlink* link = link_.load(); link && (requests > answered_ || gos > answeredGo_)) {
            sim::ReceiverState scratch;
            const std::vector<uint8_t> command =
                requests > answered_ ? std::vector<uint8_t>{',', 'A'} : std::vector<uint8_t>{',', 'G'};
            for (uint8_t b : sim::buildFrame(sim::obeyCommand(scratch, command))) link->pushReceived(b);
        }
        answered_ = requests;
        answeredGo_ = gos;
        changed_.notify_all();
    }

    void attach(USBlink* link) { link_.store(link); }

    // Waits up to `seconds` until `done` holds for the receiver's state.
    bool waitFor(const std::function<bool(const sim::ReceiverState&)>& done, double seconds) {
        std::unique_lock hold(lock_);
        // The condition is tested under the lock, at once and again after each played block; the
        // result is false when the time runs out first.
        return changed_.wait_for(hold, std::chrono::duration<double>(seconds),
                                 [&] { return sim_ && done(sim_->state()); });
    }

    int opens() {
        std::lock_guard hold(lock_);
        return opens_;
    }
    int rate() {
        std::lock_guard hold(lock_);
        return rate_;
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::unique_ptr<sim::SimulatedQ210> sim_;
    std::atomic<USBlink*> link_{nullptr};
    int answered_ = 0;
    int answeredGo_ = 0;
    int opens_ = 0;
    int rate_ = 0;
};

class USBlinkOnADevice : public testing::Test {
protected:
    void SetUp() override {
        setDefaults(settings);
        devices = {};
        registerVirtualDevice(receiver);
        refreshSoundDevices();
        const int device = test::deviceNumberNamed(kDeviceName);
        ASSERT_GE(device, 0);
        devices.soundOutDevices[2] = device;
    }
    void TearDown() override {
        receiver->attach(nullptr);
        unregisterVirtualDevice(receiver);
        setDefaults(settings);
        devices = {};
    }

    std::shared_ptr<TestReceiver> receiver = std::make_shared<TestReceiver>();
};

TEST_F(USBlinkOnADevice, CommandsReachTheReceiverAndItsInformationComesBack) {
    {
        USBlink link(nullptr, {});
        link.setHardware(freshLinkHardware());
        receiver->attach(&link);
        ASSERT_TRUE(link.startLink(devices));
        EXPECT_TRUE(link.isOpen());
        EXPECT_EQ(receiver->rate(), 48000);

        ReplyData info{};
        ASSERT_TRUE(link.requestInfo(info));
        const std::vector<uint8_t> identity = sim::identityBlock();
        ASSERT_EQ(link.replyLength(), static_cast<int32_t>(identity.size()));
        EXPECT_TRUE(std::equal(identity.begin(), identity.end(), info.begin()));

        link.sendStart();
        link.setControls({1, 2, 1});
        link.tuneReceiver(7500000, true);
        EXPECT_TRUE(receiver->waitFor(
            [](const sim::ReceiverState& s) {
                return s.started && s.tuningWord == 447392426 && s.bandValue == 41 && s.controlNibble == 0xC &&
                       s.ifGainStep == 2 && s.antenna == 1 && s.goCount == 1;
            },
            3.0));

        // After an audio restart at another rate the link plays on a new set at that rate.
        EXPECT_TRUE(link.restartLink(22050, devices));
        EXPECT_TRUE(link.isOpen());
        link.tuneReceiver(10000000, false);
        EXPECT_TRUE(receiver->waitFor(
            [](const sim::ReceiverState& s) { return s.tuningWord == uint64_t(tuningWord(10000000)); }, 3.0));
        EXPECT_EQ(receiver->opens(), 2);
        EXPECT_EQ(receiver->rate(), 22050);
        receiver->attach(nullptr);
    }
}

// The wait for Go's reply leaves the link thread free to play Go: the receiver has it (and
// has answered it) by the time startLink returns.
TEST_F(USBlinkOnADevice, GoReachesTheReceiverWhileStartLinkWaitsForItsReply) {
    USBlink link(nullptr, {});
    receiver->attach(&link);
    ASSERT_TRUE(link.startLink(devices));
    EXPECT_TRUE(receiver->waitFor([](const sim::ReceiverState& s) { return s.goCount == 1; }, 0.0))
        << "Go was still queued when the wait ended";
    receiver->attach(nullptr);
}

// An information request asked before the start (the first start's configuration dialog
// can) and Go take turns on the receive ring: each gets its own reply.
TEST_F(USBlinkOnADevice, AnInformationRequestAndGoAreAnsweredInTurn) {
    USBlink link(nullptr, {});
    receiver->attach(&link);
    std::promise<bool> info;
    link.requestInfoLater([&info](bool answered, const ReplyData&) { info.set_value(answered); });
    ASSERT_TRUE(link.startLink(devices));
    EXPECT_TRUE(receiver->waitFor([](const sim::ReceiverState& s) { return s.goCount == 1; }, 0.0));
    std::future<bool> answer = info.get_future();
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(0)), std::future_status::ready) << "Go went before the request";
    EXPECT_TRUE(answer.get());
    receiver->attach(nullptr);
}

} // namespace
} // namespace kv
