#pragma once
// The one-line status text that the front panel shows (empty at start). Written by the
// wave buffer sets when no output channel can be opened, read by the panel's painter;
// either may run on any thread.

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
