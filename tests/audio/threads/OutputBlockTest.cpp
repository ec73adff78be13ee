// One playback buffer's steps: the 2048 rule, the output gain and clipping, the latency
// limit at 12288; and the shallower depth the "latency" setting chooses, with its levels.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio/fifo_sample.h"
#include "audio/threads/OutputBlock.h"
#include "dsp/Modes.h"

namespace kv {
namespace {

// Runs the steps of one playback buffer on in-memory queues, first each step alone, then taking a
// block followed by the latency limit. The queues are filled with constants, so a sample's value
// shows whether it came from a queue and, where the two sides differ, from which one. Left and
// right get equal counts, and the queue tests expect them to stay equal after each step.
void fill(fifo_sample& q, int count, double value) {
    std::vector<double> v(count, value);
    q.put(v.data(), count);
}

TEST(OutputBlockTest, TakesABlockOnlyWhenMoreThanOneIsQueued) {
    struct Case {
        int queued;
        bool taken;
    };
    // The bound is strict: 2048 queued stays untouched and yields silence, while 2049 yields a
    // block and leaves 1.
    for (const Case c : {Case{0, false}, Case{2048, false}, Case{2049, true}, Case{20000, true}}) {
        fifo_sample left, right;
        fill(left, c.queued, 1.0);
        fill(right, c.queued, 2.0);
        // 9.0 is in neither queue, so a 0.0 found afterwards proves the call itself wrote the
        // silence.
        std::vector<double> L(2048, 9.0), R(2048, 9.0);
        EXPECT_EQ(takeOutputBlock(left, right, L.data(), R.data()), c.taken) << c.queued;
        EXPECT_EQ(right.queuedSnapshot(), c.taken ? c.queued - 2048 : c.queued);
        EXPECT_EQ(left.queuedSnapshot(), right.queuedSnapshot());
        EXPECT_EQ(L[100], c.taken ? 1.0 : 0.0);  // silence when nothing is taken
        EXPECT_EQ(R[2047], c.taken ? 2.0 : 0.0);
    }
}

TEST(OutputBlockTest, GainFollowsTheOutputLevelExceptInDrm) {
    // Level 0 ignores the last argument: 0.5 still gives 1.0.
    EXPECT_EQ(outputGain(kModeAm, 0, 0.5), 1.0);
    EXPECT_EQ(outputGain(kModeAm, 1, 0.5), 2.0);
    EXPECT_EQ(outputGain(kModeAm, 2, 1.0), 16.0);
    EXPECT_EQ(outputGain(kModeAm, 7, 1.0), 1.0);
    EXPECT_EQ(outputGain(kModeDrm, 2, 1.0), 1.0);
}

TEST(OutputBlockTest, BoostedSamplesAreClippedAndTruncated) {
    std::vector<double> L(2048, 3000.0), R(2048, -100.7);
    // Output is interleaved, left sample n at 2n and right at 2n + 1, so this one lands in
    // frames[2].
    L[1] = -3000.0;
    std::vector<int16_t> frames(4096);
    toOutputFrames(L.data(), R.data(), outputGain(kModeUsb, 2, 1.0), frames.data());
    EXPECT_EQ(frames[0], 32767);   // 3000 x 16 clipped
    EXPECT_EQ(frames[2], -32767);  // never -32768
    EXPECT_EQ(frames[1], -1611);   // -1611.2 truncated toward zero
    EXPECT_EQ(L[0], 32767.0);      // the recorder sees the clipped values
}

TEST(OutputBlockTest, ValuesThatAreNotNumbersPlayAsSilence) {
    const double nan = std::nan("");
    for (const double k : {1.0, nan}) {
        std::vector<double> L(2048, nan), R(2048, 500.0);
        // Infinity is clipped like any large value, giving 32767 at frames[15], unless the gain
        // itself is NaN, which silences both channels.
        R[7] = INFINITY;
        std::vector<int16_t> frames(4096, 1);
        toOutputFrames(L.data(), R.data(), k, frames.data());
        EXPECT_EQ(frames[0], 0) << "gain " << k;
        EXPECT_EQ(frames[1], std::isnan(k) ? 0 : 500) << "gain " << k;
        EXPECT_EQ(frames[15], std::isnan(k) ? 0 : 32767) << "gain " << k;
    }
}

TEST(OutputBlockTest, LatencyLimitDiscardsOneBlockOutsideDrm) {
    struct Case {
        int mode;
        int queued;
        bool discarded;
    };
    for (const Case c : {Case{kModeAm, 20000 - 2048, true}, Case{kModeAm, 12288, false},
                         Case{kModeAm, 12289, true}, Case{kModeDrm, 20000, false}}) {
        fifo_sample left, right;
        fill(left, c.queued, 1.0);
        fill(right, c.queued, 1.0);
        EXPECT_EQ(limitLatency(left, right, c.mode), c.discarded ? 1 : 0) << c.queued;
        EXPECT_EQ(right.queuedSnapshot(), c.discarded ? c.queued - 2048 : c.queued);
        EXPECT_EQ(left.queuedSnapshot(), right.queuedSnapshot());
    }
}

TEST(OutputBlockTest, TwentyThousandQueuedPlaysOneBlockAndDiscardsAnother) {
    fifo_sample left, right;
    fill(left, 20000, 5.0);
    fill(right, 20000, 5.0);
    std::vector<double> L(2048), R(2048);
    ASSERT_TRUE(takeOutputBlock(left, right, L.data(), R.data()));
    ASSERT_EQ(limitLatency(left, right, kModeUsb), 1);
    EXPECT_EQ(right.queuedSnapshot(), 20000 - 4096);
}

TEST(OutputDepthTest, TheLatencySettingChoosesBuffersAndLevels) {
    struct Case {
        int ms;
        int rate;
        int buffers;
        int64_t leadMicros;  // the time less one block, one block at least
    };
    // Two buffers at least (a refilled buffer needs a block's time to come back), eight at
    // most (the ring); out-of-range settings are held to 10..1000 ms.
    for (const Case c : {Case{kDefaultOutputLatencyMs, 48000, 3, 85333}, Case{85, 48000, 2, 42666}, Case{10, 48000, 2, 42666}, Case{-5, 48000, 2, 42666},
                         Case{86, 48000, 3, 43333}, Case{300, 48000, 8, 257333}, Case{100000, 48000, 8, 957333},
                         Case{kDefaultOutputLatencyMs, 11025, 2, 185759}, Case{400, 11025, 3, 214240}}) {
        const OutputDepth d = outputDepthFor(c.ms, c.rate);
        EXPECT_EQ(d.queuedBuffers, c.buffers) << c.ms << " ms at " << c.rate;
        EXPECT_EQ(d.leadMicros, c.leadMicros) << c.ms << " ms at " << c.rate;
        EXPECT_EQ(d.fillTarget, 2048);
        EXPECT_EQ(d.latencyLimit, 4 * 2048);
        // The input side's overflow level stays far above the output's discard level.
        EXPECT_LT(d.latencyLimit, 74751);
    }
}

TEST(OutputDepthTest, AtTheNewDepthAWholeBlockIsTakenAndTheLimitSitsThreeBlocksAbove) {
    const OutputDepth d = outputDepthFor(kDefaultOutputLatencyMs, 48000);
    for (const int queued : {2047, 2048, 4096}) {
        fifo_sample left, right;
        fill(left, queued, 1.0);
        fill(right, queued, 2.0);
        std::vector<double> L(2048), R(2048);
        EXPECT_EQ(takeOutputBlock(left, right, L.data(), R.data(), d.fillTarget), queued >= 2048) << queued;
    }
    for (const int queued : {8192, 8193}) {
        fifo_sample left, right;
        fill(left, queued, 1.0);
        fill(right, queued, 1.0);
        EXPECT_EQ(limitLatency(left, right, kModeAm, d.latencyLimit), queued > 8192 ? 1 : 0) << queued;
    }
}

// Feeds `watch` one window of takes that leave `least` and more behind; what it returns at
// the window's end.
int window(BacklogWatch& watch, int32_t least) {
    int blocks = 0;
    for (int i = 0; i < BacklogWatch::kWindow; ++i) blocks += watch.step(true, i == 7 ? least : least + 2048);
    return blocks;
}

TEST(OutputDepthTest, ABacklogThatStaysAWholeWindowIsDroppedAndJitterIsNot) {
    BacklogWatch watch;
    EXPECT_EQ(window(watch, 4096), 2);  // a start that left two blocks behind
    EXPECT_EQ(window(watch, 0), 0);     // a block that waited only part of the time
    EXPECT_EQ(window(watch, 2047), 0);  // less than a block is never dropped
    EXPECT_EQ(window(watch, 2048), 1);
    EXPECT_EQ(watch.underruns(), 0);
}

TEST(OutputDepthTest, AfterAnUnderrunInSteadyPlayTheWaitingBlockStays) {
    BacklogWatch watch;
    watch.step(false, 0);                // silence while the streams come up: not an underrun
    EXPECT_EQ(window(watch, 2048), 1);   // the first window settles the phase
    EXPECT_EQ(watch.underruns(), 0);
    watch.step(false, 0);                // an underrun in steady play
    EXPECT_EQ(watch.underruns(), 1);
    EXPECT_EQ(window(watch, 2048), 0);
    EXPECT_EQ(window(watch, 6144), 0);   // above the limit, limitLatency still acts alone
}

TEST(OutputDepthTest, ABacklogIsDroppedAtOnceButNeverMoreThanIsQueued) {
    struct Case {
        int mode;
        int queued;
        int backlog;
        int dropped;
    };
    for (const Case c : {Case{kModeAm, 4096, 2, 2}, Case{kModeAm, 4096, 3, 2}, Case{kModeAm, 9000, 1, 1},
                         Case{kModeAm, 9000, 0, 1}, Case{kModeAm, 2048, 0, 0}, Case{kModeDrm, 9000, 2, 0}}) {
        fifo_sample left, right;
        fill(left, c.queued, 1.0);
        fill(right, c.queued, 1.0);
        EXPECT_EQ(limitLatency(left, right, c.mode, 8192, c.backlog), c.dropped) << c.queued << " " << c.backlog;
        EXPECT_EQ(right.queuedSnapshot(), c.queued - 2048 * c.dropped);
        EXPECT_EQ(left.queuedSnapshot(), right.queuedSnapshot());
    }
}

TEST(OutputDepthTest, ADoneBufferWaitsForADueBlockWhileTheDevicePlaysOnlyOnceAudioHasBegun) {
    struct Case {
        bool begun;
        int32_t queued;
        int64_t ahead;
        bool wait;
    };
    for (const Case c : {Case{true, 0, 2048, true}, Case{true, 2047, 1, true}, Case{true, 0, 0, false},
                         Case{true, 2048, 2048, false}, Case{false, 0, 2048, false}}) {
        EXPECT_EQ(waitForBlock(c.begun, c.queued, 2048, c.ahead), c.wait)
            << c.begun << " " << c.queued << " " << c.ahead;
    }
}

} // namespace
} // namespace kv
