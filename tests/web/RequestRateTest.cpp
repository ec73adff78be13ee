// Request rates per address: the burst passes, the next request is refused, another
// address is not held back, the bucket refills at the rate, and an address whose bucket
// has refilled is forgotten.

#include <gtest/gtest.h>

#include <chrono>

#include "web/RequestRate.h"

namespace kv::web {
namespace {

using std::chrono::milliseconds;

TEST(RequestRate, BurstThenTheRatePerAddressAndQuietAddressesForgotten) {
    const RateLimit limit{10, 5};
    AddressRates rates(limit);
    const RateClock::time_point t0{};
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(rates.allow("192.0.2.1", t0)) << i;
    EXPECT_FALSE(rates.allow("192.0.2.1", t0));
    EXPECT_TRUE(rates.allow("192.0.2.2", t0));  // another address has its own bucket
    EXPECT_FALSE(rates.allow("192.0.2.1", t0 + milliseconds(90)));  // 0.9 of a request back
    EXPECT_TRUE(rates.allow("192.0.2.1", t0 + milliseconds(110)));
    EXPECT_FALSE(rates.allow("192.0.2.1", t0 + milliseconds(120)));
    EXPECT_EQ(rates.addresses(), 2u);
    // Half a second refills five: both buckets are full again and go at the next request.
    EXPECT_TRUE(rates.allow("192.0.2.3", t0 + milliseconds(700)));
    EXPECT_EQ(rates.addresses(), 1u);
}

} // namespace
} // namespace kv::web
