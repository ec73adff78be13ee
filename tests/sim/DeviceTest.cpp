// The simulated receiver as a device of the sound layer: listed, paced by its own clock,
// and answering through real capture and playback streams.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

#include "LineSignals.h"
#include "platform/core/AutoResetEvent.h"
#include "platform/sound/SoundDevices.h"
#include "platform/sound/WaveStream.h"
#include "sim/SimulatedReceiverDevice.h"
#include "tests/support/SoundDeviceLookup.h"
#include "sim/WireFormat.h"

namespace kv {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int kBlock = sim::test::kBlock;

// Installing comes first so that the lookup can find the device. The number is looked up among the
// inputs, and the tests use it for both directions.
int simulatedDeviceNumber() {
    installSimulatedReceiver();
    return test::deviceNumberNamed(SimulatedReceiverDevice::kName, SoundDirection::Input);
}

// A stream with a ring of 2048-frame buffers, as the program's buffer sets use them.
struct Stream {
    // Declared before the stream so that it is destroyed after it, since the stream is opened on
    // this event.
    AutoResetEvent done;
    std::unique_ptr<WaveStream> stream;
    std::vector<std::vector<int16_t>> data;
    std::unique_ptr<WaveHeader[]> headers;
    int count = 0;
    int next = 0; // oldest buffer in the queue

    // Opens the stream and prepares the buffers but queues none; the caller queues them in index
    // order, because awaitNext takes the oldest to be the one at next. On failure count stays 0.
    SoundResult open(int device, SoundDirection direction, int fs, int buffers) {
        WaveFormat format;
        format.sampleRate = fs;
        const SoundResult r = WaveStream::open(stream, device, direction, format, done);
        if (r != kSoundOk) return r;
        count = buffers;
        data.assign(static_cast<size_t>(buffers), std::vector<int16_t>(2 * kBlock, 0));
        headers = std::make_unique<WaveHeader[]>(static_cast<size_t>(buffers));
        for (int i = 0; i < buffers; ++i) {
            headers[i].data = reinterpret_cast<char*>(data[i].data());
            // The length is in bytes: 2048 frames of two 16-bit samples make 8192.
            headers[i].length = 4 * kBlock;
            stream->prepare(headers[i]);
        }
        return kSoundOk;
    }
    void queue(int i) { stream->queue(headers[i]); }
    // Waits for the oldest queued buffer to complete; returns its index or -1 on time-out.
    int awaitNext(int timeoutMs) {
        const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
        // The flag decides, not the event: an auto-reset event can merge two completions into one
        // signal, so the second buffer is found here without waiting. The 50 ms limit on the wait
        // also lets the time-out be checked.
        while (!headers[next].isDone()) {
            if (Clock::now() > until) return -1;
            done.wait(50);
        }
        const int i = next;
        next = (next + 1) % count;
        return i;
    }
    // Reset comes first to take the buffers off the queue before they are unprepared. All this has
    // to happen in the destructor body, because headers and data are destroyed before the stream
    // member is.
    ~Stream() {
        if (!stream) return;
        stream->reset();
        for (int i = 0; i < count; ++i) stream->unprepare(headers[i]);
        stream->close();
    }
};

TEST(SimulatedReceiverDevice, IsListedAsTheUsbReceiverAtTheProgramsRates) {
    const int device = simulatedDeviceNumber();
    ASSERT_GE(device, 0);
    SoundDeviceCaps in, out;
    ASSERT_EQ(soundDeviceCaps(device, SoundDirection::Input, in), kSoundOk);
    ASSERT_EQ(soundDeviceCaps(device, SoundDirection::Output, out), kSoundOk);
    EXPECT_NE(out.name.find("USB"), std::string::npos);
    EXPECT_EQ(in.channels, 2);
    EXPECT_EQ(out.channels, 2);
    WaveFormat format;
    for (int fs : sim::test::kRates) {
        format.sampleRate = fs;
        EXPECT_EQ(querySoundFormat(device, SoundDirection::Input, format), kSoundOk) << fs;
        EXPECT_EQ(querySoundFormat(device, SoundDirection::Output, format), kSoundOk) << fs;
    }
    format.sampleRate = 8000;
    EXPECT_EQ(querySoundFormat(device, SoundDirection::Input, format), kSoundBadFormat);
    // Installing twice lists it once.
    installSimulatedReceiver();
    refreshSoundDevices();
    int listed = 0;
    for (int i = 0; i < soundDeviceCount(); ++i) {
        SoundDeviceCaps caps;
        soundDeviceCaps(i, SoundDirection::Output, caps);
        // The comparison adds 0 or 1. A fresh caps in each round keeps a failed query from
        // counting the previous name again.
        listed += caps.name == SimulatedReceiverDevice::kName;
    }
    EXPECT_EQ(listed, 1);
    const char* fragment = nullptr;
    EXPECT_TRUE(installSimulatedReceiver()->hiddenWhileRealDeviceNamed(fragment));
    EXPECT_STREQ(fragment, "USB");
}

TEST(SimulatedReceiverDevice, CaptureKeepsRealTimePace) {
    // Two seconds at 22050 Hz: buffers complete no faster than the sample clock and keep
    // up with it.
    const int device = simulatedDeviceNumber();
    ASSERT_GE(device, 0);
    const int fs = 22050;
    Stream in;
    ASSERT_EQ(in.open(device, SoundDirection::Input, fs, 4), kSoundOk);
    for (int i = 0; i < 4; ++i) in.queue(i);
    const auto start = Clock::now();
    ASSERT_EQ(in.stream->start(), kSoundOk);
    int completed = 0;
    double worstAheadSec = -1e9;
    while (Clock::now() - start < std::chrono::seconds(2)) {
        const int i = in.awaitNext(1000);
        ASSERT_GE(i, 0) << "capture stalled";
        ++completed;
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        // Audio time delivered minus wall time. The first buffer holds 2048 / 22050 = 92.9 ms, so
        // completing after 85 ms puts it 7.9 ms ahead, over the 5 ms limit.
        worstAheadSec = std::max(worstAheadSec, completed * double(kBlock) / fs - elapsed);
        in.queue(i);
    }
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_LT(worstAheadSec, 0.005) << "a buffer completed before its samples were due";
    // Two buffers of lag are allowed: after 2.05 s the clock has produced 22.07 buffers, cut to
    // 22, so at least 20 must have completed.
    EXPECT_GE(completed, static_cast<int>(elapsed * fs / kBlock) - 2);
}

TEST(SimulatedReceiverDevice, AnswersAnInformationRequestThroughTheSoundLayer) {
    const int device = simulatedDeviceNumber();
    ASSERT_GE(device, 0);
    const int fs = 44100;
    Stream out, in;
    ASSERT_EQ(out.open(device, SoundDirection::Output, fs, 4), kSoundOk);
    ASSERT_EQ(in.open(device, SoundDirection::Input, fs, 4), kSoundOk);
    // Capture runs before the request is queued, so the start of the reply cannot be missed.
    for (int i = 0; i < 4; ++i) in.queue(i);
    ASSERT_EQ(in.stream->start(), kSoundOk);

    // A block at 44100 Hz has room for 17 characters, so the short request fits in one; with three
    // idle blocks the line fills the four output buffers exactly.
    const std::vector<int16_t> line = sim::test::controlLine(sim::buildFrame({0x2C, 0x41}), fs, 1, 3);
    const int lineBlocks = static_cast<int>(line.size() / (2 * kBlock));
    for (int b = 0; b < out.count; ++b) {
        // If the line were shorter than the ring, the last idle block would be repeated.
        std::copy_n(line.begin() + 2 * kBlock * std::min(b, lineBlocks - 1), 2 * kBlock, out.data[b].begin());
        out.queue(b);
    }
    sim::test::InBandReceiver receiver(fs);
    std::vector<uint8_t> reply;
    const auto start = Clock::now();
    while (reply.empty() && Clock::now() - start < std::chrono::seconds(2)) {
        const int i = in.awaitNext(1000);
        ASSERT_GE(i, 0) << "capture stalled";
        for (int n = 0; n < kBlock; ++n) receiver.feed(in.data[i][2 * n]);
        in.queue(i);
        // All bytes so far are parsed again each round, as the reply may span several buffers; the
        // result stays empty until a frame with a matching CRC is complete.
        reply = sim::test::firstFramePayload(receiver.bytes);
    }
    // Two leading bytes, 0x03 and 'A', plus at least 16 of identity.
    ASSERT_GE(reply.size(), 18u);
    EXPECT_EQ(reply[0], 0x03);
    EXPECT_EQ(reply[1], 'A');
    EXPECT_EQ(installSimulatedReceiver()->state().antenna, 1);
    EXPECT_EQ(installSimulatedReceiver()->state().infoRequests, 1);
}

} // namespace
} // namespace kv
