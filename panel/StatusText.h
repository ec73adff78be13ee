#pragma once
// The one-line status text that the front panel shows (empty at start): set by the
// application from what the audio devices report (no output channel, for instance), read
// by the panel's painter.

#include <mutex>
#include <string>

namespace kv {

class StatusText {
public:
    void set(std::string text) {
        std::lock_guard<std::mutex> hold(lock_);
        text_ = std::move(text);
    }
    std::string get() const {
        std::lock_guard<std::mutex> hold(lock_);
        return text_;
    }

private:
    mutable std::mutex lock_;
    std::string text_;
};

extern StatusText statusText;

} // namespace kv
