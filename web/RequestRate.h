#pragma once
// Rates of requests: a bucket that holds at most `burst` requests and refills at
// `perSecond`; a request that finds it empty is refused. One bucket per listener for its
// messages, one per address for the page's HTTP requests.
//
// Plain C++; the web server's thread owns them.

#include <chrono>
#include <cstddef>
#include <string>
#include <unordered_map>

namespace kv::web {

using RateClock = std::chrono::steady_clock;

struct RateLimit {
    double perSecond = 10;
    double burst = 30;
};

class TokenBucket {
public:
    explicit TokenBucket(const RateLimit& limit, RateClock::time_point now = RateClock::now())
        : tokens_(limit.burst), last_(now) {}
    // Takes one request's token; false when there is none.
    bool take(const RateLimit& limit, RateClock::time_point now);
    // Whether it has refilled wholly by `now` (it then stands for an address not heard lately).
    bool full(const RateLimit& limit, RateClock::time_point now) const;

private:
    double tokens_;
    RateClock::time_point last_;
};

// One bucket per address. Addresses whose bucket has refilled are forgotten now and then,
// so the table holds only those heard from lately.
class AddressRates {
public:
    explicit AddressRates(const RateLimit& limit) : limit_(limit) {}
    bool allow(const std::string& address, RateClock::time_point now);
    std::size_t addresses() const { return buckets_.size(); }

private:
    RateLimit limit_;
    std::unordered_map<std::string, TokenBucket> buckets_;
    RateClock::time_point lastSweep_{};
};

} // namespace kv::web
