#include "platform/gui/ModalLoops.h"

#include <QCoreApplication>

#include <algorithm>
#include <vector>

namespace kv {

namespace {

std::vector<ModalLoop*> openLoops;  // innermost last
bool ending = false;
std::vector<std::function<void()>> waiting;

// Runs what waited for the last loop to return, at the next turn of the outer loop, so
// that it runs outside the handler that opened the loop.
void runWaitingLater() {
    if (!openLoops.empty() || waiting.empty()) return;
    std::vector<std::function<void()>> actions;
    actions.swap(waiting);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [actions = std::move(actions)] {
            for (const auto& action : actions) action();
        },
        Qt::QueuedConnection);
}

} // namespace

ModalLoop::ModalLoop(std::function<void()> end) : end_(std::move(end)), ended_(ending) {
    openLoops.push_back(this);
}

ModalLoop::~ModalLoop() {
    openLoops.erase(std::find(openLoops.begin(), openLoops.end(), this));
    runWaitingLater();
}

bool modalLoopsEnding() { return ending; }

void endModalLoops() {
    ending = true;
    // Ending a loop only asks it to return; each returns once the loops inside it have.
    const std::vector<ModalLoop*> open = openLoops;
    for (auto loop = open.rbegin(); loop != open.rend(); ++loop) {
        if ((*loop)->ended_) continue;
        (*loop)->ended_ = true;
        if ((*loop)->end_) (*loop)->end_();
    }
}

void afterModalLoops(std::function<void()> action) {
    waiting.push_back(std::move(action));
    runWaitingLater();
}

void resetModalLoopsForTests() { ending = false; }

} // namespace kv
