/*
 * The refill is worked out only when a bucket is asked, from the time since its last request, so
 * no timer runs. The address table makes buckets on demand, charges them and sweeps out full ones.
 */
#include "web/RequestRate.h"

#include <algorithm>

namespace kv::web {

namespace {

double seconds(RateClock::duration d) { return std::chrono::duration<double>(d).count(); }

} // namespace

bool TokenBucket::take(const RateLimit& limit, RateClock::time_point now) {
    // At 10 a second, an empty bucket asked 0.5 s later holds 5 tokens and is left with 4. The cap
    // keeps a long silence from saving up more than one burst.
    tokens_ = std::min(limit.burst, tokens_ + limit.perSecond * seconds(now - last_));
    last_ = now;
    if (tokens_ < 1) return false;
    tokens_ -= 1;
    return true;
}

bool TokenBucket::full(const RateLimit& limit, RateClock::time_point now) const {
    return tokens_ + limit.perSecond * seconds(now - last_) >= limit.burst;
}

bool AddressRates::allow(const std::string& address, RateClock::time_point now) {
    // Once per refill time, at most: a bucket full again takes no memory.
    if (seconds(now - lastSweep_) * limit_.perSecond >= limit_.burst) {
        std::erase_if(buckets_, [&](const auto& entry) { return entry.second.full(limit_, now); });
        lastSweep_ = now;
    }
    // A new address starts with a full bucket, so erasing a full one changes no later answer.
    auto found = buckets_.try_emplace(address, limit_, now).first;
    return found->second.take(limit_, now);
}

} // namespace kv::web
