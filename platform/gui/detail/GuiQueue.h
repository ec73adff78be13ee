#pragma once
// Queues a call to run on the GUI thread: the one way the platform layer hands work from any
// thread to the GUI thread's event loop.
//
// The hand-over goes through Qt's event queue, which orders the post before the call under
// its own locks. Those locks sit in Qt's uninstrumented libraries, where ThreadSanitizer
// cannot see them, so in a ThreadSanitizer build the post releases and the call acquires a
// token of ours: the sanitizer then sees the same order the queue guarantees.

#include <utility>

#include <QCoreApplication>
#include <QMetaObject>

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KV_THREAD_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define KV_THREAD_SANITIZER 1
#endif

#ifdef KV_THREAD_SANITIZER
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#endif

namespace kv::detail {

#ifdef KV_THREAD_SANITIZER
inline char guiQueueToken;
inline void announceQueued() { __tsan_release(&guiQueueToken); }
inline void acceptQueued() { __tsan_acquire(&guiQueueToken); }
#else
inline void announceQueued() {}
inline void acceptQueued() {}
#endif

// Runs `call` on the GUI thread once the events queued before it are handled; false when
// there is no application. Never waits.
template <class Call>
bool queueOnGuiThread(Call&& call) {
    auto* app = QCoreApplication::instance();
    if (!app) return false;
    announceQueued();
    QMetaObject::invokeMethod(
        app,
        [call = std::forward<Call>(call)]() mutable {
            acceptQueued();
            call();
        },
        Qt::QueuedConnection);
    return true;
}

} // namespace kv::detail
