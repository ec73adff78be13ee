#pragma once
// The timers of one window or dialog, by the identifier the owner gave them. Internal to
// the platform layer; GUI thread.

#include <QObject>
#include <QTimer>

#include <algorithm>
#include <map>
#include <utility>

namespace kv::detail {

class TimerSet {
public:
    // Timer `id` calls `fire(id)` every `periodMs` milliseconds (at least `minimumMs`) until
    // kill(id); setting it again restarts it with the new period. The timer is a child of
    // `parent` and, as `fire` runs in its context, never fires after it is gone.
    template <class Fire>
    void set(QObject* parent, int id, int periodMs, int minimumMs, Fire fire) {
        QTimer*& timer = timers_[id];
        if (!timer) {
            timer = new QTimer(parent);
            QObject::connect(timer, &QTimer::timeout, timer, [fire = std::move(fire), id] { fire(id); });
        }
        timer->start(std::max(periodMs, minimumMs));
    }
    void kill(int id) {
        auto it = timers_.find(id);
        if (it == timers_.end())
            return;
        it->second->stop();
        it->second->deleteLater();
        timers_.erase(it);
    }
    // Every timer stops and goes (their owner is going).
    void killAll() {
        for (auto& [id, timer] : timers_) {
            timer->stop();
            timer->deleteLater();
        }
        timers_.clear();
    }

private:
    std::map<int, QTimer*> timers_;
};

} // namespace kv::detail
