#include "platform/gui/MessageBox.h"

#include "platform/core/AssertionReport.h"

#include "platform/gui/ModalLoops.h"
#include "platform/gui/detail/MessageBoxImpl.h"
#include "platform/gui/detail/WindowImpl.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace kv {

namespace {

std::mutex responderLock;
MessageBoxResponder responder;

QMessageBox::StandardButtons buttonsFor(unsigned flags) {
    switch (flags & 0xF) {
    case MB_OKCANCEL: return QMessageBox::Ok | QMessageBox::Cancel;
    case MB_YESNOCANCEL: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case MB_YESNO: return QMessageBox::Yes | QMessageBox::No;
    case MB_RETRYCANCEL: return QMessageBox::Retry | QMessageBox::Cancel;
    default: return QMessageBox::Ok;
    }
}

QMessageBox::Icon iconFor(unsigned flags) {
    switch (flags & 0xF0) {
    case MB_ICONERROR: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONWARNING: return QMessageBox::Warning;
    case MB_ICONINFORMATION: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

int answerFor(int button) {
    switch (button) {
    case QMessageBox::Ok: return IDOK;
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    case QMessageBox::Retry: return IDRETRY;
    default: return IDCANCEL;
    }
}

// The program's texts break lines with "\r\n"; Qt wants "\n".
QString toQt(const std::string& text) {
    QString s = QString::fromUtf8(text.c_str());
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return s;
}

// The answer of a box that is closed without a choice: Cancel where it has one, else No,
// else OK.
int dismissedAnswer(unsigned flags) {
    switch (flags & 0xF) {
    case MB_OKCANCEL:
    case MB_YESNOCANCEL:
    case MB_RETRYCANCEL: return IDCANCEL;
    case MB_YESNO: return IDNO;
    default: return IDOK;
    }
}

int showOnGuiThread(const MessageBoxRequest& request, const std::function<QWidget*()>& ownerWidget) {
    if (modalLoopsEnding()) return dismissedAnswer(request.flags);
    // An owned box stays above its owner; an unowned one stands alone. The box lives on
    // the heap, watched: should its owner go while it is open, it goes with it and the
    // call returns as if it had been cancelled.
    QWidget* parent = ownerWidget();
    QPointer<QMessageBox> box = new QMessageBox(iconFor(request.flags), toQt(request.caption), toQt(request.text),
                                                buttonsFor(request.flags), parent);
    int button = 0;
    bool answered = false;
    {
        ModalLoop loop([box] {
            if (box) box->done(QDialog::Rejected);
        });
        button = box->exec();
        answered = box && !loop.ended();
    }
    delete box.data();
    return answered ? answerFor(button) : dismissedAnswer(request.flags);
}

} // namespace

void setMessageBoxResponder(MessageBoxResponder r) {
    std::lock_guard lock(responderLock);
    responder = std::move(r);
}

int messageBox(const Window* owner, const std::string& text, const std::string& caption,
               unsigned flags) {
    return detail::showMessageBox({owner, text, caption, flags},
                                  [owner] { return owner ? detail::topWidgetOf(owner) : nullptr; });
}

int detail::showMessageBox(const MessageBoxRequest& request, std::function<QWidget*()> ownerWidget) {
    {
        std::lock_guard lock(responderLock);
        if (responder) return responder(request);
    }
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app) {
        // No GUI (a command-line tool or a test without a responder): say it on stderr.
        std::fprintf(stderr, "%s: %s\n", request.caption.c_str(), request.text.c_str());
        return IDOK;
    }
    if (QThread::currentThread() == app->thread()) return showOnGuiThread(request, ownerWidget);
    int answer = IDCANCEL;
    QMetaObject::invokeMethod(
        app, [&] { answer = showOnGuiThread(request, ownerWidget); }, Qt::BlockingQueuedConnection);
    return answer;
}

void reportAssertion(const char* expression, const char* file, int line) {
    const Notice box = assertionNotice(expression, file, line);
    messageBox(nullptr, box.text, box.caption, MB_OK | MB_ICONWARNING);
    ::_exit(-1);
}

} // namespace kv
