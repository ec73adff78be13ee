/*
 * Checks the sample ring through put, get and its three snapshot counters. Blocks of consecutive
 * numbers go in and are compared on the way out, so a lost, repeated or reordered sample shows up
 * as a wrong value. The cases cover growth by doubling, growth while the contents wrap, refusal at
 * the largest size and reads larger than what is queued.
 */
#include "audio/fifo_sample.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace kv {
namespace {

std::vector<double> counting(int count, double first) {
    std::vector<double> v(count);
    std::iota(v.begin(), v.end(), first);
    return v;
}

TEST(FifoSample, AFreshQueueHasNothingToGetAndGrowsByDoublingToHoldAPut) {
    fifo_sample fifo;
    std::vector<double> out(2048);
    EXPECT_FALSE(fifo.get(out.data(), 2048));
    EXPECT_EQ(fifo.capacitySnapshot(), 256);

    // From 256 slots, 2048 samples take three doublings (512, 1024, 2048) and then fill the ring
    // exactly.
    auto in = counting(2048, 0);
    fifo.put(in.data(), 2048);
    EXPECT_EQ(fifo.capacitySnapshot(), 2048);
    EXPECT_EQ(fifo.freeCountSnapshot(), 0);
    ASSERT_TRUE(fifo.get(out.data(), 2048));
    EXPECT_EQ(out, in);
}

TEST(FifoSample, GrowthReLaysAWrappedRingInItsFormerOrder) {
    fifo_sample fifo;
    std::vector<double> scratch(300);
    auto a = counting(200, 0);
    fifo.put(a.data(), 200);
    ASSERT_TRUE(fifo.get(scratch.data(), 150));  // read index 150
    auto b = counting(150, 200);
    fifo.put(b.data(), 150);  // wraps: values 200..349, 56 free
    ASSERT_EQ(fifo.capacitySnapshot(), 256);
    auto c = counting(100, 350);
    fifo.put(c.data(), 100);  // does not fit: grows to 512
    EXPECT_EQ(fifo.capacitySnapshot(), 512);
    EXPECT_EQ(fifo.queuedSnapshot(), 300);

    ASSERT_TRUE(fifo.get(scratch.data(), 300));
    // Values 0 to 149 were read before the growth, so the 300 left run from 150 to 449.
    EXPECT_EQ(scratch, counting(300, 150));
}

TEST(FifoSample, AtTheLargestRingAPutThatDoesNotFitIsDroppedWhole) {
    fifo_sample fifo;
    const int queued = 131072 - 100;
    auto in = counting(queued, 0);
    fifo.put(in.data(), queued);
    ASSERT_EQ(fifo.capacitySnapshot(), 131072);
    ASSERT_EQ(fifo.freeCountSnapshot(), 100);

    // One sample more than the 100 free slots. The negative values would spoil the final
    // comparison if part of this block got in.
    auto tooMany = counting(101, -1000);
    fifo.put(tooMany.data(), 101);
    EXPECT_EQ(fifo.capacitySnapshot(), 131072);
    EXPECT_EQ(fifo.freeCountSnapshot(), 100);

    auto fits = counting(100, queued);
    fifo.put(fits.data(), 100);
    EXPECT_EQ(fifo.freeCountSnapshot(), 0);
    std::vector<double> out(131072);
    ASSERT_TRUE(fifo.get(out.data(), 131072));
    EXPECT_EQ(out, counting(131072, 0));
}

TEST(FifoSample, GetTakesExactlyTheCountOrNothing) {
    fifo_sample fifo;
    auto in = counting(700, 1);
    fifo.put(in.data(), 700);
    std::vector<double> out(701, -1.0);
    EXPECT_FALSE(fifo.get(out.data(), 701));
    // The fill value is still there: a refused get has not written to the start of the buffer.
    EXPECT_EQ(out[0], -1.0);
    EXPECT_EQ(fifo.queuedSnapshot(), 700);
    ASSERT_TRUE(fifo.get(out.data(), 700));
    EXPECT_EQ(std::vector<double>(out.begin(), out.begin() + 700), in);
    EXPECT_EQ(fifo.queuedSnapshot(), 0);
    EXPECT_FALSE(fifo.get(out.data(), 1));
}

} // namespace
} // namespace kv
