// A capture from a scripted virtual input carried through the two sample queues and played
// to a virtual output, by two workers shaped like the program's audio threads, for three
// seconds at real-time pace.

#include "audio/ActiveObject.h"
#include "audio/BufferCursor.h"
#include "audio/Player.h"
#include "audio/Recorder.h"
#include "audio/fifo_sample.h"
#include "platform/core/CriticalSection.h"
#include "tests/audio/BufferSetFixture.h"
#include "tests/platform/sound/ScriptedDevice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace kv {
namespace {


using test::BufferSetTest;
using test::deviceNumberNamed;
using test::Registered;
using test::ScriptedDevice;

// Runs a capture and playback chain for three seconds and checks that no frame is lost or
// reordered. The scripted input delivers a frame counter; the capture worker checks it across
// buffer borders and puts each channel in its own queue. The playback worker takes blocks from
// these queues, or plays silence while too little is queued. The test then compares the number of
// played blocks with the elapsed time and follows the counter through the recorded output.
constexpr int kFrames = 2048;
constexpr int kRate = 48000;

// Left carries 1 + frame number mod 30000 (never 0, so silence stands out), right its negative.
void countingSource(int16_t* out, int frames, int64_t first) {
    for (int i = 0; i < frames; ++i) {
        // Values run from 1 to 30000 and so fit in 16 bits: frame 29999 gives 30000, frame 30000
        // gives 1 again.
        auto v = static_cast<int16_t>(1 + (first + i) % 30000);
        out[2 * i] = v;
        out[2 * i + 1] = static_cast<int16_t>(-v);
    }
}

class CaptureWorker : public ActiveObject {
public:
    // The thread is released in the constructor body, when the queues, lock and event that Run
    // uses are already initialized.
    CaptureWorker(fifo_sample& left, fifo_sample& right) : left_(left), right_(right) { Resume(); }
    // The thread has to end here, because the members Run works on are destroyed right after this
    // body.
    ~CaptureWorker() override {
        recorder.Stop();
        Kill();
    }
    bool start(SoundDeviceChoice& devices) {
        // Keeps Run away from the recorder until Start has returned.
        CriticalSection::Hold hold(lock_);
        return recorder.Start(wake_, devices).ok();
    }
    RecorderM16 recorder{kFrames, kRate};
    std::atomic<int64_t> gaps{0};  // buffers whose first frame did not follow the previous buffer's last

private:
    void InitThread() override {}
    // Wakes a worker blocked in wait, so that it gets to see `dying`.
    void FlushThread() override { wake_.set(); }
    void Run() override {
        for (;;) {
            wake_.wait();
            if (dying)
                return;
            CriticalSection::Hold hold(lock_);
            // Several buffers may complete before one wake-up, so all that are done are drained.
            while (recorder.IsBufferDone()) {
                BufferCursor cursor(recorder);
                recorder.NextBuffer();
                double l[kFrames], r[kFrames];
                for (int n = 0; n < kFrames; ++n) {
                    l[n] = cursor.GetSample(2 * n);
                    r[n] = cursor.GetSample(2 * n + 1);
                }
                // A last value of 2048 requires 2049 next, and 30000 requires 1. Zero means there
                // is no earlier value to compare with.
                if (last_ != 0 && l[0] != 1 + static_cast<int>(last_) % 30000)
                    ++gaps;
                last_ = static_cast<int64_t>(l[kFrames - 1]);
                left_.put(l, kFrames);
                // Right goes in last: once the playback worker sees a block here, the left one is
                // already queued.
                right_.put(r, kFrames);
            }
        }
    }
    fifo_sample& left_;
    fifo_sample& right_;
    CriticalSection lock_;
    AutoResetEvent wake_;
    int64_t last_ = 0;
};

class PlaybackWorker : public ActiveObject {
public:
    PlaybackWorker(fifo_sample& left, fifo_sample& right) : left_(left), right_(right) { Resume(); }
    ~PlaybackWorker() override {
        player.Close();
        Kill();
    }
    bool open(SoundDeviceChoice& devices) {
        CriticalSection::Hold hold(lock_);
        return player.Open(wake_, false, devices).ok();
    }
    PlayerM16 player{kFrames, kRate};

private:
    void InitThread() override {}
    void FlushThread() override { wake_.set(); }
    void Run() override {
        for (;;) {
            wake_.wait();
            if (dying)
                return;
            CriticalSection::Hold hold(lock_);
            while (player.IsBufferDone()) {
                BufferCursor cursor(player);
                player.NextBuffer();
                double l[kFrames] = {}, r[kFrames] = {};
                // Strictly more than one block must wait, so with whole blocks put in, two are
                // needed and one stays in reserve. Otherwise the zeros are played and the queues
                // stay untouched, which delays data but loses none.
                if (right_.queuedSnapshot() > kFrames) {
                    right_.get(r, kFrames);
                    left_.get(l, kFrames);
                }
                for (int n = 0; n < kFrames; ++n) {
                    // Offsets here count bytes, four to a stereo frame, whereas GetSample in the
                    // capture worker counts samples.
                    cursor.PutSample(4 * n, static_cast<int>(l[n]));
                    cursor.PutSample(4 * n + 2, static_cast<int>(r[n]));
                }
            }
        }
    }
    fifo_sample& left_;
    fifo_sample& right_;
    CriticalSection lock_;
    AutoResetEvent wake_;
};

TEST_F(BufferSetTest, AScriptedCaptureIsPlayedAtRealTimePaceWithoutALostBuffer) {
    auto input = std::make_shared<ScriptedDevice>("Scripted I/Q input", 2, 0);
    input->setSource(countingSource);
    auto output = std::make_shared<ScriptedDevice>("Scripted speakers", 0, 2);
    Registered ri(input), ro(output);
    settings.sampleRate = kRate;
    devices.soundInDevice = deviceNumberNamed("Scripted I/Q input");
    devices.soundOutDevices[0] = deviceNumberNamed("Scripted speakers");
    devices.waveInDeviceCount = devices.waveOutDeviceCount = soundDeviceCount();

    fifo_sample left, right;
    int64_t captureLost = -1, playbackLost = -1;
    double seconds = 0;
    int64_t gaps = -1;
    int playedBlocks = 0;
    {
        // Both workers hold references to the queues, so they live in an inner scope that ends
        // before the queues do.
        PlaybackWorker playback(left, right);
        CaptureWorker capture(left, right);
        auto begin = std::chrono::steady_clock::now();
        ASSERT_TRUE(playback.open(devices));
        ASSERT_TRUE(capture.start(devices));
        std::this_thread::sleep_for(std::chrono::seconds(3));
        captureLost = capture.recorder.stream()->lostFrames();
        playbackLost = playback.player.stream()->lostFrames();
        gaps = capture.gaps;
        playedBlocks = output->playedBlocks();
        // Taken after the block count, with `begin` before the opens, so the elapsed time covers
        // all the playing counted.
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        // Playback first: the buffers that stopping the capture hands back are not played.
        playback.player.Close();
        capture.recorder.Stop();
    }
    EXPECT_EQ(captureLost, 0);
    EXPECT_EQ(playbackLost, 0);
    EXPECT_EQ(gaps, 0);

    // Real-time pace, never faster: one block per 2048 frames of elapsed time.
    double expectedBlocks = seconds * kRate / kFrames;
    EXPECT_LE(playedBlocks, expectedBlocks);
    // For exactly 3 s, 70.3 blocks are expected, so 65 to 70 pass; the margin covers start-up.
    EXPECT_GE(playedBlocks, expectedBlocks - 6);

    // Everything played that is not silence is the captured counter, in order, unbroken.
    std::vector<int16_t> played = output->played();
    std::vector<int16_t> sound;
    for (size_t i = 0; i + 1 < played.size(); i += 2) {
        if (played[i] != 0) {
            sound.push_back(played[i]);
            ASSERT_EQ(played[i + 1], -played[i]) << "frame " << i / 2;
        }
    }
    // 40 blocks are 81920 frames, enough for the counter to wrap twice.
    ASSERT_GE(sound.size(), static_cast<size_t>(kFrames * 40));
    EXPECT_EQ(sound.front(), 1);
    size_t breaks = 0;
    for (size_t i = 1; i < sound.size(); ++i)
        breaks += sound[i] != 1 + sound[i - 1] % 30000;
    EXPECT_EQ(breaks, 0u);
}

} // namespace
} // namespace kv
