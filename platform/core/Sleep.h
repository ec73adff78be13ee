#pragma once
// Sleeps in milliseconds, and the millisecond tick count of a steady clock.

#include <chrono>
#include <cstdint>
#include <thread>

namespace kv {

inline void sleepMs(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// Milliseconds since an arbitrary fixed point; never goes backwards.
inline uint32_t tickCountMs() {
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

} // namespace kv
