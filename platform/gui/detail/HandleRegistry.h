#pragma once
// The live objects of one kind (windows, dialogs) by handle. Handles are numbers that are
// never reused, so a stale one finds nothing. Internal to the platform layer.
//
// Lock: the registry's own lock, held only for a look-up or a change of the map (and, with
// locked(), for the caller's short step on the entry); nothing waits for another thread
// while holding it.

#include <mutex>
#include <unordered_map>

namespace kv::detail {

template <class Handle, class Impl>
class HandleRegistry {
public:
    // Gives `impl` a fresh handle and lists it.
    Handle add(Impl* impl) {
        std::lock_guard<std::mutex> hold(lock_);
        const Handle handle = ++last_;
        live_[handle] = impl;
        return handle;
    }
    void remove(Handle handle) {
        std::lock_guard<std::mutex> hold(lock_);
        live_.erase(handle);
    }
    // The object behind a live handle, or nullptr.
    Impl* find(Handle handle) {
        std::lock_guard<std::mutex> hold(lock_);
        auto it = live_.find(handle);
        return it == live_.end() ? nullptr : it->second;
    }
    // Runs `step(impl)` with the lock held when `handle` is live, and returns true; false
    // (nothing run) when it is not. For state that the lock guards along with the map.
    template <class Step>
    bool locked(Handle handle, Step step) {
        std::lock_guard<std::mutex> hold(lock_);
        auto it = live_.find(handle);
        if (it == live_.end())
            return false;
        step(*it->second);
        return true;
    }

private:
    std::mutex lock_;
    std::unordered_map<Handle, Impl*> live_;
    Handle last_{};
};

} // namespace kv::detail
