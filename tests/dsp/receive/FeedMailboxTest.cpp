// The feed hand-over: copies on delivery, keeps order, never blocks the deliverer.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "dsp/receive/FeedMailbox.h"

namespace kv {
namespace {

TEST(FeedMailboxTest, RecordsArriveCopiedAndInOrderOnlyForOpenWindows) {
    int notified = 0;
    // The callback runs inside deliverFeed on the delivering thread, which is why a plain int is
    // enough here and the count can be checked straight after the calls.
    FeedMailbox box([&](FeedKind) { ++notified; });
    double scope[2064] = {};
    EXPECT_FALSE(box.wantsFeed(FeedKind::Scope));
    box.deliverFeed(FeedKind::Scope, 0, scope, sizeof scope);  // no window: nothing kept
    EXPECT_EQ(notified, 0);

    box.setOpen(FeedKind::Scope, true);
    box.setOpen(FeedKind::LevelTrace, true);
    // The two kinds are delivered alternately but queue separately: each take below names its kind
    // and sees only that kind's records, oldest first. Three rounds of two deliveries give the 6
    // notifications.
    for (int i = 0; i < 3; ++i) {
        scope[0] = i;
        box.deliverFeed(FeedKind::Scope, 0, scope, sizeof scope);
        box.deliverFeed(FeedKind::LevelTrace, 1000 + i, nullptr, 0);
    }
    scope[0] = 99;  // the deliverer's buffer may change right after the call
    EXPECT_EQ(notified, 6);

    std::vector<uint8_t> data;
    int32_t value = -1;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(box.take(FeedKind::Scope, value, data));
        ASSERT_EQ(data.size(), sizeof scope);
        // The record comes back as raw bytes, so the double is copied out instead of read through
        // a cast pointer, which would break the aliasing rules.
        double first;
        std::memcpy(&first, data.data(), sizeof first);
        EXPECT_EQ(first, i);
        ASSERT_TRUE(box.take(FeedKind::LevelTrace, value, data));
        EXPECT_EQ(value, 1000 + i);
        EXPECT_TRUE(data.empty());
    }
    EXPECT_FALSE(box.take(FeedKind::Scope, value, data));
}

// The reader's vector is exchanged for the slot's storage: whatever vector it brings, it
// gets the record's bytes, keeps them while every slot is written again, and leaves the
// slot able to hold the largest record.
TEST(FeedMailboxTest, ATakenRecordStaysTheReadersWhileItsSlotIsReused) {
    FeedMailbox box;
    box.setOpen(FeedKind::Waterfall, true);
    std::vector<uint8_t> spectrum(sizeof(SpectrumFeed));
    const auto deliver = [&](uint8_t fill) {
        std::fill(spectrum.begin(), spectrum.end(), fill);
        box.deliverFeed(FeedKind::Waterfall, fill, spectrum.data(), spectrum.size());
    };
    std::vector<uint8_t> first(3, 0xEE);  // smaller than any record
    std::vector<uint8_t> second;
    int32_t value = -1;
    deliver(1);
    ASSERT_TRUE(box.take(FeedKind::Waterfall, value, first));
    for (int i = 0; i < 2 * FeedMailbox::kSlots; ++i) deliver(static_cast<uint8_t>(10 + i));
    ASSERT_EQ(first.size(), sizeof(SpectrumFeed));
    EXPECT_EQ(std::count(first.begin(), first.end(), 1), static_cast<std::ptrdiff_t>(first.size()));
    for (int i = 0; i < FeedMailbox::kSlots; ++i) {
        ASSERT_TRUE(box.take(FeedKind::Waterfall, value, second));
        const uint8_t fill = static_cast<uint8_t>(10 + FeedMailbox::kSlots + i);
        ASSERT_EQ(value, fill);
        ASSERT_EQ(second.size(), sizeof(SpectrumFeed));
        EXPECT_EQ(std::count(second.begin(), second.end(), fill), static_cast<std::ptrdiff_t>(second.size()));
    }
    // Nothing pending: the reader's vector is left as it was.
    const std::vector<uint8_t> before = second;
    EXPECT_FALSE(box.take(FeedKind::Waterfall, value, second));
    EXPECT_EQ(second, before);
}

TEST(FeedMailboxTest, SlowReaderLosesTheOldestRecordsNotTheDeliverer) {
    FeedMailbox box;
    box.setOpen(FeedKind::LevelTrace, true);
    // Three more deliveries than the queue holds push out values 0, 1 and 2, so the overwritten
    // count is 3 and the first record left to take is 3.
    for (int i = 0; i < FeedMailbox::capacity(FeedKind::LevelTrace) + 3; ++i)
        box.deliverFeed(FeedKind::LevelTrace, i, nullptr, 0);
    EXPECT_EQ(box.overwritten(FeedKind::LevelTrace), 3u);
    std::vector<uint8_t> data;
    int32_t value = -1;
    ASSERT_TRUE(box.take(FeedKind::LevelTrace, value, data));
    EXPECT_EQ(value, 3);
    box.setOpen(FeedKind::LevelTrace, false);  // the window closes: pending records go
    EXPECT_FALSE(box.take(FeedKind::LevelTrace, value, data));
}

TEST(FeedMailboxTest, PicturesGiveWayAfterAFewRecordsLevelWordsOnlyAfterMinutes) {
    FeedMailbox box;
    box.setOpen(FeedKind::Scope, true);
    box.setOpen(FeedKind::LevelTrace, true);
    double scope[2064] = {};
    // Ten seconds of blocks at 48000 Hz while the reader is stalled.
    constexpr int kBlocks = 10 * 48000 / 2048 + 1;
    // kBlocks is 480000 / 2048 = 234 in whole blocks, plus 1, so 235 deliveries of each kind with
    // no take between them.
    for (int i = 0; i < kBlocks; ++i) {
        scope[0] = i;
        box.deliverFeed(FeedKind::Scope, 0, scope, sizeof scope);
        box.deliverFeed(FeedKind::LevelTrace, i, nullptr, 0);
    }
    // Capacity depends on the kind: Scope keeps just kSlots records, while LevelTrace must hold
    // all 235 without loss.
    EXPECT_EQ(box.overwritten(FeedKind::Scope), static_cast<uint32_t>(kBlocks - FeedMailbox::kSlots));
    EXPECT_EQ(box.overwritten(FeedKind::LevelTrace), 0u);
    std::vector<uint8_t> data;
    int32_t value = -1;
    for (int i = 0; i < kBlocks; ++i) {
        ASSERT_TRUE(box.take(FeedKind::LevelTrace, value, data));
        ASSERT_EQ(value, i);
    }
    EXPECT_FALSE(box.take(FeedKind::LevelTrace, value, data));
    // The newest pictures are the ones kept.
    ASSERT_TRUE(box.take(FeedKind::Scope, value, data));
    double first;
    std::memcpy(&first, data.data(), sizeof first);
    // With records numbered from 0 and the last kSlots kept, the oldest survivor carries the
    // number of records lost.
    EXPECT_EQ(first, kBlocks - FeedMailbox::kSlots);
}

TEST(FeedMailboxTest, DeliveriesFromAnotherThreadReachTheReaderInOrder) {
    FeedMailbox box;
    box.setOpen(FeedKind::LevelTrace, true);
    constexpr int kCount = 20000;
    std::thread producer([&] {
        for (int i = 0; i < kCount; ++i) box.deliverFeed(FeedKind::LevelTrace, i, nullptr, 0);
    });
    std::vector<uint8_t> data;
    int32_t value = 0, last = -1, received = 0;
    // The loop can end because overwriting discards the oldest record: the final value, kCount -
    // 1, is never displaced and must reach the reader. Starting last at -1 lets value 0 pass the
    // order check.
    while (last < kCount - 1) {
        if (!box.take(FeedKind::LevelTrace, value, data)) continue;
        ASSERT_GT(value, last);  // order kept; gaps only where the reader fell behind
        last = value;
        ++received;
    }
    // Join before reading the overwritten count, so that no delivery is still running. Each record
    // was then either taken or overwritten, exactly once, and the two counts must add up to
    // kCount.
    producer.join();
    EXPECT_EQ(static_cast<uint32_t>(received) + box.overwritten(FeedKind::LevelTrace),
              static_cast<uint32_t>(kCount));
}

} // namespace
} // namespace kv
