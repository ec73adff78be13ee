#include "platform/core/BoundedCall.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>

namespace kv {
namespace {

using namespace std::chrono_literals;

TEST(BoundedCall, ACallThatReturnsInTimeIsWaitedForAndOneThatHangsIsGivenUpAtTheLimit) {
    auto ran = std::make_shared<std::atomic<int>>(0);
    EXPECT_TRUE(callWithin(2000ms, [ran] { ++*ran; }));
    EXPECT_EQ(ran->load(), 1);

    // A call that does not return before its release: the caller is back after the limit.
    auto release = std::make_shared<std::atomic<bool>>(false);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(callWithin(200ms, [release, ran] {
        while (!*release) std::this_thread::sleep_for(5ms);
        ++*ran;
    }));
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, 200ms);
    EXPECT_LT(waited, 2000ms);
    EXPECT_EQ(ran->load(), 1);  // still running, on what it owns
    *release = true;
    for (int i = 0; i < 200 && ran->load() != 2; ++i) std::this_thread::sleep_for(5ms);
    EXPECT_EQ(ran->load(), 2);
}

} // namespace
} // namespace kv
