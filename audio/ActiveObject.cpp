#include "audio/ActiveObject.h"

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
    if (!ended_)
        ended_ = gate_->finished.wait(2000);
}

ActiveObject::~ActiveObject() {
    // A thread that was never resumed is released here without running. One that was
    // resumed and is still busy (Kill gave up after 2 s) is waited for: it must not go on
    // running on an object that is being taken apart.
    {
        std::lock_guard<std::mutex> hold(gate_->lock);
        if (!gate_->resumed)
            gate_->cancelled = true;
    }
    gate_->opened.notify_all();
    if (thread_.joinable())
        thread_.join();
}

} // namespace kv
