// One playback buffer's steps: the 2048 rule, the output gain and clipping, the latency
// limit at 12288.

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
        EXPECT_EQ(limitLatency(left, right, c.mode), c.discarded) << c.queued;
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
    // Each call drops at most one block: 20000 falls to 17952 when played, then to 15904 here,
    // still above 12288.
    ASSERT_TRUE(limitLatency(left, right, kModeUsb));
    EXPECT_EQ(right.queuedSnapshot(), 20000 - 4096);
}

} // namespace
} // namespace kv
