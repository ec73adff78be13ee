#include "platform/gui/TerminationSignals.h"

#include "platform/gui/ModalLoops.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace kv {

namespace {

// The self-pipe: the handler writes one byte, the GUI thread reads it.
int signalPipe[2] = {-1, -1};
std::function<void()> onTermination;

extern "C" void noteSignal(int) {
    int saved = errno;
    char byte = 1;
    ssize_t ignored = ::write(signalPipe[1], &byte, 1);
    (void)ignored;
    errno = saved;
}

} // namespace

void closeOnTerminationSignals(std::function<void()> onSignal) {
    onTermination = std::move(onSignal);
    if (signalPipe[0] >= 0) return;
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char bytes[64];
        while (::read(signalPipe[0], bytes, sizeof bytes) > 0) {
        }
        // Open boxes, choosers and modal dialogs are answered first; the close comes once
        // their loops have returned, so that nothing is torn down under a loop or the
        // handler that opened it.
        endModalLoops();
        if (onTermination) afterModalLoops(onTermination);
    });
    struct sigaction action {};
    action.sa_handler = noteSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

} // namespace kv
