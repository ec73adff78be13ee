#include "platform/gui/detail/GuiQueue.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>

#include <mutex>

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

namespace {

#ifdef KV_THREAD_SANITIZER
char queueToken;
void announceQueued() { __tsan_release(&queueToken); }
void acceptQueued() { __tsan_acquire(&queueToken); }
#else
void announceQueued() {}
void acceptQueued() {}
#endif

const QEvent::Type kCallEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

class CallEvent final : public QEvent {
public:
    explicit CallEvent(std::function<void()> call) : QEvent(kCallEvent), call_(std::move(call)) {}
    void run() { call_(); }

private:
    std::function<void()> call_;
};

// Lives on the GUI thread and runs the calls that reach it.
class CallReceiver final : public QObject {
public:
    bool event(QEvent* e) override {
        if (e->type() != kCallEvent) return QObject::event(e);
        acceptQueued();
        static_cast<CallEvent*>(e)->run();
        return true;
    }
};

// The receiver of the running application, made on first use (from any thread) and handed
// to the application's thread.
QObject* receiverFor(QCoreApplication* app) {
    static std::mutex lock;
    static QCoreApplication* owner = nullptr;
    static CallReceiver* receiver = nullptr;
    std::lock_guard<std::mutex> hold(lock);
    if (owner != app) {
        receiver = new CallReceiver;  // one per application; it lives as long as the process
        receiver->moveToThread(app->thread());
        owner = app;
    }
    return receiver;
}

} // namespace

bool queueOnGuiThread(std::function<void()> call) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return false;
    QObject* receiver = receiverFor(app);
    auto* event = new CallEvent(std::move(call));
    announceQueued();
    QCoreApplication::postEvent(receiver, event);
    return true;
}

} // namespace kv::detail
