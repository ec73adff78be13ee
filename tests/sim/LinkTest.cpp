// The program's receiver link against the simulated receiver, through the sound layer:
// the link thread plays the control line into the simulated device, and a capture pump
// reads the I channel with the in-band data receiver and hands the bytes to the link, as
// the receive chain does.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "LineSignals.h"
#include "link/USBlink.h"
#include "tests/link/FreshHardware.h"
#include "platform/core/AutoResetEvent.h"
#include "platform/gui/MessageBox.h"
#include "platform/sound/SoundDevices.h"
#include "platform/sound/WaveStream.h"
#include "platform/core/RelaxedAccess.h"
#include "settings/SettingsRecord.h"
#include "sim/ReceiverState.h"
#include "sim/SimulatedReceiverDevice.h"
#include "tests/support/SoundDeviceLookup.h"

namespace kv {
namespace {

SoundDeviceChoice devices;  // the devices the sets open; fresh for every test

using Clock = std::chrono::steady_clock;
constexpr int kBlock = sim::test::kBlock;

// Installing comes first because the lookup goes by name and can only find a device that is
// already registered. The tests also call the installer again to read the state, so they rely on
// each call giving the same simulated receiver.
int simulatedDeviceNumber() {
    installSimulatedReceiver();
    return test::deviceNumberNamed(SimulatedReceiverDevice::kName, SoundDirection::Input);
}

// Captures from the simulated receiver on its own thread and feeds the link.
class CapturePump {
public:
    // All four buffers are queued before the stream starts, and the thread comes last, when every
    // member it touches is ready. If opening fails, no thread exists and ok() stays false. The
    // link is held by reference and must outlive the pump, so tests declare it first.
    CapturePump(int device, int fs, USBlink& link) : receiver_(fs) {
        WaveFormat format;
        format.sampleRate = fs;
        ok_ = WaveStream::open(stream_, device, SoundDirection::Input, format, done_) == kSoundOk;
        if (!ok_) return;
        for (int i = 0; i < kBuffers; ++i) {
            // One frame is two 16-bit samples, hence 2 * kBlock samples but 4 * kBlock bytes.
            data_[i].assign(2 * kBlock, 0);
            headers_[i].data = reinterpret_cast<char*>(data_[i].data());
            headers_[i].length = 4 * kBlock;
            stream_->prepare(headers_[i]);
            stream_->queue(headers_[i]);
        }
        stream_->start();
        thread_ = std::thread([this, &link] { run(link); });
    }
    // The thread is joined before the reset, otherwise it could queue a buffer again while the
    // stream is being taken down. Buffers are unprepared only once the reset has taken them back
    // from the device.
    ~CapturePump() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (!stream_) return;
        stream_->reset();
        for (auto& h : headers_) stream_->unprepare(h);
        stream_->close();
    }
    bool ok() const { return ok_; }

private:
    static constexpr int kBuffers = 4;

    // Buffers are read in the order they were queued, 0, 1, 2, 3, 0, so the receiver sees an
    // unbroken signal. The 20 ms limit on the wait lets the loop notice stop_ even if no buffer
    // completes.
    void run(USBlink& link) {
        int next = 0;
        while (!stop_) {
            if (!headers_[next].isDone()) {
                done_.wait(20);
                continue;
            }
            // The receiver's byte list keeps growing, so only what this block added goes to the
            // link.
            const size_t before = receiver_.bytes.size();
            for (int n = 0; n < kBlock; ++n) receiver_.feed(data_[next][2 * n]);
            for (size_t k = before; k < receiver_.bytes.size(); ++k) link.pushReceived(receiver_.bytes[k]);
            // Requeued only after its samples are read, since the device may then overwrite them.
            stream_->queue(headers_[next]);
            next = (next + 1) % kBuffers;
        }
    }

    // Declared before the stream, so it is destroyed after it.
    AutoResetEvent done_;
    std::unique_ptr<WaveStream> stream_;
    std::vector<int16_t> data_[kBuffers];
    WaveHeader headers_[kBuffers];
    sim::test::InBandReceiver receiver_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    bool ok_ = false;
};

// Waits until `ready` holds for the simulated receiver's state, at most `seconds`.
template <class F>
bool awaitState(F ready, double seconds) {
    const auto until = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < until) {
        if (ready(installSimulatedReceiver()->state())) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // One last look catches a change that came during the final sleep.
    return ready(installSimulatedReceiver()->state());
}

class LinkAgainstSimulator : public testing::TestWithParam<int> {
protected:
    void SetUp() override {
        // The responder captures this fixture, so TearDown has to remove it before the fixture
        // goes away.
        setMessageBoxResponder([this](const MessageBoxRequest& r) {
            boxes.push_back(r.text);
            return IDOK;
        });
        setDefaults();
        devices = {};
        device = simulatedDeviceNumber();
        ASSERT_GE(device, 0);
        // The number was looked up among the inputs but is used here for an output, so the
        // simulated device must have the same number in both directions.
        relaxedStore(devices.soundOutDevices[2], device);
    }
    void TearDown() override { setMessageBoxResponder(nullptr); }

    int device = -1;
    std::vector<std::string> boxes;
};

TEST_P(LinkAgainstSimulator, StartLinkAndRequestInfoYieldTheIdentityWithinTwoSeconds) {
    USBlink link(nullptr, {}, GetParam());
    CapturePump pump(device, GetParam(), link);
    ASSERT_TRUE(pump.ok());
    ASSERT_TRUE(link.startLink(devices));
    ReplyData info{};
    const auto asked = Clock::now();
    ASSERT_TRUE(link.requestInfo(info));
    const double took = std::chrono::duration<double>(Clock::now() - asked).count();
    EXPECT_LT(took, 2.0);
    RecordProperty("requestInfoSeconds", std::to_string(took));
    const std::vector<uint8_t> id = sim::identityBlock();
    // The length covers the identity block alone, without the two bytes that precede it in the
    // reply's payload.
    EXPECT_EQ(link.replyLength(), static_cast<int32_t>(id.size()));
    EXPECT_TRUE(std::equal(id.begin(), id.end(), info.begin()));
    // Polled, because the simulator handles commands on its own time and the count may lag behind
    // the reply.
    EXPECT_TRUE(awaitState([](const sim::ReceiverState& s) { return s.goCount >= 1; }, 1.0));
    EXPECT_TRUE(boxes.empty());
}

TEST_P(LinkAgainstSimulator, TuneReceiverSetsLoAttenuatorAndIfGain) {
    USBlink link(nullptr, {}, GetParam());
    link.setHardware(freshLinkHardware());
    ASSERT_TRUE(link.startLink(devices));
    link.sendStart();
    // The values are positions counted from zero: attenuator 1 gives 10 dB, and antenna 1 is the
    // second one.
    link.setControls({1, 3, 1});  // "ATT-10", "IF +40", "ANT 2"
    link.tuneReceiver(7500000, true);
    EXPECT_TRUE(awaitState(
        [](const sim::ReceiverState& s) { return s.tuningWord == 447392426u && s.started; }, 2.0));
    // A single snapshot, read without further waiting: the controls must have arrived by the time
    // the tuning word has.
    const sim::ReceiverState s = installSimulatedReceiver()->state();
    EXPECT_NEAR(s.nominalLoHz(), 7500000.0, 0.02);
    EXPECT_EQ(s.attenuationDb(), 10.0);
    EXPECT_EQ(s.ifGainDb(), 40.0);
    EXPECT_EQ(s.bandValue, 41);
    EXPECT_EQ(s.antenna, 1);

    link.setControls({2, 3, 1});  // "ATT-20"
    link.tuneReceiver(7000000, true);
    // The earlier setting was 10 dB, so the old state cannot satisfy this wait.
    EXPECT_TRUE(awaitState([](const sim::ReceiverState& st) { return st.attenuationDb() == 20.0; }, 2.0));
}

INSTANTIATE_TEST_SUITE_P(Rates, LinkAgainstSimulator, testing::Values(11025, 48000),
                         [](const testing::TestParamInfo<int>& i) { return std::to_string(i.param); });

} // namespace
} // namespace kv
