#include "platform/gui/Application.h"
#include "platform/gui/detail/GuiQueue.h"

#include "platform/core/AssertionReport.h"
#include "platform/gui/Geometry.h"
#include "platform/gui/MessageBox.h"

#include <QApplication>
#include <QScreen>

#include <unistd.h>

namespace kv {

GuiApplication* instanceHandle = nullptr;
Window* mainWindow = nullptr;

namespace {

// A broken invariant found on another thread: the box and the end of the process happen
// on the GUI thread when it gets there; the finder does not wait for them.
void postAssertionBox(const Notice& box) {
    postToGuiThread([box] {
        messageBox(nullptr, box.text, box.caption, MB_OK | MB_ICONWARNING);
        ::_exit(-1);
    });
}

} // namespace

struct GuiApplication::Impl {
    explicit Impl(int& argc, char** argv) : app(argc, argv) {}
    QApplication app;
};

GuiApplication::GuiApplication(int& argc, char** argv) {
    // Menus stay inside their windows, also where the desktop offers a global menu bar.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
    impl_ = std::make_unique<Impl>(argc, argv);
    // The loop ends when the program posts its quit message, not when a window closes.
    QApplication::setQuitOnLastWindowClosed(false);
    setAssertionReporter(&postAssertionBox);
}

GuiApplication::~GuiApplication() {
    setAssertionReporter(nullptr);
    // Windows destroyed during the last turn of the loop are deleted now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

int runMessageLoop() { return QApplication::exec(); }

void postQuitMessage(int code) {
    auto* app = QCoreApplication::instance();
    if (!app) return;
    // Queued, so that it also ends a loop that has not started yet.
    QMetaObject::invokeMethod(app, [code] { QCoreApplication::exit(code); }, Qt::QueuedConnection);
}

void postToGuiThread(std::function<void()> work) { detail::queueOnGuiThread(std::move(work)); }

void processPendingMessages() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

int screenDpiY() {
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? qRound(screen->logicalDotsPerInchY()) : 96;
}

Rect availableScreenArea(const Rect& near) {
    const QPoint centre(near.left + near.width() / 2, near.top + near.height() / 2);
    QScreen* screen = QGuiApplication::screenAt(centre);
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return {};
    const QRect a = screen->availableGeometry();
    return {a.x(), a.y(), a.x() + a.width(), a.y() + a.height()};
}

} // namespace kv
