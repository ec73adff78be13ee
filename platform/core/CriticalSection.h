#pragma once
// A critical section: a lock that the thread holding it may enter again (each enter is
// matched by one leave). It satisfies the Lockable requirements, so std::lock_guard and
// std::unique_lock work on it; CriticalSection::Hold is the scoped form.

#include <mutex>

namespace kv {

class CriticalSection {
public:
    CriticalSection() = default;
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void enter() { mutex_.lock(); }
    void leave() { mutex_.unlock(); }
    bool tryEnter() { return mutex_.try_lock(); }

    void lock() { enter(); }
    void unlock() { leave(); }
    bool try_lock() { return tryEnter(); }

    // Holds the section for the lifetime of the object.
    class Hold {
    public:
        explicit Hold(CriticalSection& section) : section_(section) { section_.enter(); }
        ~Hold() { section_.leave(); }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        CriticalSection& section_;
    };

private:
    std::recursive_mutex mutex_;
};

} // namespace kv
