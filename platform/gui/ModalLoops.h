#pragma once
// The nested message loops the program runs (message boxes, file choosers, modal dialogs):
// each one registers while it runs, with the way to end it as its Cancel would. A shutdown
// (a termination signal) ends every open loop, innermost first, and from then on no loop
// starts (the caller asks modalLoopsEnding() and answers as a cancel); what must wait for the loops (closing the main
// window, which owns the boxes and choosers) runs once the last one has returned, at a
// later turn of the outer loop, so nothing is torn down under a loop or under the handler
// that opened it. GUI thread only.

#include <functional>

namespace kv {

// Registered for as long as it lives: construct it right before the loop starts and let
// it go when the loop has returned. `end` makes the loop return (it may run only while the
// loop runs, so it is called at most once).
class ModalLoop {
public:
    explicit ModalLoop(std::function<void()> end);
    ~ModalLoop();
    ModalLoop(const ModalLoop&) = delete;
    ModalLoop& operator=(const ModalLoop&) = delete;

    // True once the shutdown has ended this loop: its result is a cancel.
    bool ended() const { return ended_; }

private:
    friend void endModalLoops();
    std::function<void()> end_;
    bool ended_ = false;
};

// True from the first endModalLoops() on: a loop about to start must not start.
bool modalLoopsEnding();
// Ends every open loop, innermost first.
void endModalLoops();
// Runs `action` once no loop is open, at a later turn of the message loop.
void afterModalLoops(std::function<void()> action);
// Tests: forgets a shutdown, so that loops run again.
void resetModalLoopsForTests();

} // namespace kv
