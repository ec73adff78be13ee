#include "audio/ActiveObject.h"

#include <cstdio>

namespace kv {

ActiveObject::ActiveObject() : gate_(std::make_shared<Gate>()) {
    thread_ = std::thread(&ActiveObject::entry, this, gate_);
    threadId_ = thread_.get_id();
}

void ActiveObject::entry(ActiveObject* self, std::shared_ptr<Gate> gate) {
    {
        std::unique_lock<std::mutex> hold(gate->lock);
        gate->opened.wait(hold, [&] { return gate->resumed || gate->cancelled; });
        if (!gate->resumed)
            return;  // released by the destructor without ever running
    }
    self->InitThread();
    self->Run();
    gate->finished.set();
}

void ActiveObject::Resume() {
    {
        std::lock_guard<std::mutex> hold(gate_->lock);
        if (gate_->cancelled)
            return;
        gate_->resumed = true;
    }
    gate_->opened.notify_all();
}

void ActiveObject::Kill() {
    dying.fetch_add(1);
    FlushThread();
    bool resumed;
    {
        std::lock_guard<std::mutex> hold(gate_->lock);
        resumed = gate_->resumed;
    }
    // A thread that was never resumed runs nothing: Reap releases it, nothing to wait for.
    if (resumed && !ended_)
        ended_ = gate_->finished.wait(2000);
}

bool ActiveObject::Reap(int limitMs) {
    if (!thread_.joinable())
        return ended_;
    bool resumed;
    {
        std::lock_guard<std::mutex> hold(gate_->lock);
        resumed = gate_->resumed;
        if (!resumed)
            gate_->cancelled = true;
    }
    gate_->opened.notify_all();
    if (resumed && !ended_)
        ended_ = gate_->finished.wait(limitMs);
    if (!resumed || ended_) {
        thread_.join();
        return true;
    }
    std::fprintf(stderr, "kalvendor: a worker thread did not stop within %d ms; it is left running\n",
                 2000 + limitMs);
    thread_.detach();
    return false;
}

ActiveObject::~ActiveObject() {
    // The owners reap their threads before their own members go; what is left here is a
    // thread that was never resumed (released at once without running) or one whose owner
    // did not reap it (waited for, bounded, as there).
    Reap();
}

} // namespace kv
