/*
 * Keeps a list of key hooks and offers them key presses through one event filter on the
 * application object. A press reaching a window object is translated to a virtual-key code and
 * passed to the hooks until one returns true, which ends the event there. pressKey goes the other
 * way, turning a virtual key into Qt events for the focus window, so its press meets the same
 * filter. The list, the id counter and the filter are shared without a lock.
 */
#include "platform/dialog/KeyHook.h"

#include "platform/dialog/detail/GuiInternals.h"
#include "platform/gui/VirtualKeys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <utility>
#include <vector>

namespace kv {

namespace {

struct HookEntry {
    KeyHookId id;
    KeyHook hook;
};

std::vector<HookEntry> hooks;  // oldest first
// Incremented before use, so the first id is 1, distinct from kNoKeyHook.
KeyHookId lastId = kNoKeyHook;

// Watches the key presses that reach the program's windows from the window system. Each
// press is handed to a window object first and to its widgets after that, so looking only
// at window objects sees every press exactly once.
class KeyHookFilter : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || !watched->isWindowType()) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        int vk = detail::virtualKeyFor(key->key(), key->modifiers() & Qt::KeypadModifier);
        if (vk == 0) return false;
        // A hook may remove itself (or others) while it runs.
        std::vector<HookEntry> chain = hooks;
        // The copy fixes who sees this press: a hook removed midway still runs, one installed
        // midway waits for the next press.
        for (auto it = chain.rbegin(); it != chain.rend(); ++it)
            if (it->hook(vk)) return true;
        return false;
    }
};

// The application object owns the filter; this pointer clears itself when the filter is deleted,
// so a later attachFilter can make a new one.
QPointer<KeyHookFilter> filter;

// Without an application it does nothing; the hook stays listed and is served once a later
// installKeyHook attaches the filter.
void attachFilter() {
    auto* app = QCoreApplication::instance();
    if (filter || !app) return;
    filter = new KeyHookFilter;
    filter->setParent(app);
    app->installEventFilter(filter);
}

struct KeyPress {
    int key = 0;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    QString text;
};

// Works by offset within each run of codes: VK_NUMPAD0 + 7 gives Qt::Key_7, the keypad modifier
// and "7". Letters come out lower case because no Shift is sent. On false `press` is left
// untouched.
bool keyPressFor(int vk, KeyPress& press) {
    if (vk >= VK_0 && vk <= VK_9) {
        press = {Qt::Key_0 + (vk - VK_0), Qt::NoModifier, QString(QChar(u'0' + (vk - VK_0)))};
    } else if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) {
        press = {Qt::Key_0 + (vk - VK_NUMPAD0), Qt::KeypadModifier, QString(QChar(u'0' + (vk - VK_NUMPAD0)))};
    } else if (vk >= VK_A && vk <= VK_Z) {
        press = {Qt::Key_A + (vk - VK_A), Qt::NoModifier, QString(QChar(u'a' + (vk - VK_A)))};
    } else if (vk >= VK_F1 && vk <= VK_F12) {
        press = {Qt::Key_F1 + (vk - VK_F1), Qt::NoModifier, {}};
    } else {
        switch (vk) {
        case VK_RETURN: press = {Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r")}; break;
        case VK_ESCAPE: press = {Qt::Key_Escape, Qt::NoModifier, QString(QChar(0x1B))}; break;
        case VK_DELETE: press = {Qt::Key_Delete, Qt::NoModifier, {}}; break;
        case VK_BACK: press = {Qt::Key_Backspace, Qt::NoModifier, QString(QChar(0x08))}; break;
        case VK_TAB: press = {Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t")}; break;
        case VK_SPACE: press = {Qt::Key_Space, Qt::NoModifier, QStringLiteral(" ")}; break;
        case VK_DECIMAL: press = {Qt::Key_Period, Qt::KeypadModifier, QStringLiteral(".")}; break;
        case VK_LEFT: press = {Qt::Key_Left, Qt::NoModifier, {}}; break;
        case VK_RIGHT: press = {Qt::Key_Right, Qt::NoModifier, {}}; break;
        case VK_UP: press = {Qt::Key_Up, Qt::NoModifier, {}}; break;
        case VK_DOWN: press = {Qt::Key_Down, Qt::NoModifier, {}}; break;
        case VK_HOME: press = {Qt::Key_Home, Qt::NoModifier, {}}; break;
        case VK_END: press = {Qt::Key_End, Qt::NoModifier, {}}; break;
        default: return false;
        }
    }
    return true;
}

} // namespace

KeyHookId installKeyHook(KeyHook hook) {
    attachFilter();
    hooks.push_back({++lastId, std::move(hook)});
    return lastId;
}

void removeKeyHook(KeyHookId id) {
    std::erase_if(hooks, [id](const HookEntry& entry) { return entry.id == id; });
}

bool pressKey(int virtualKey) {
    KeyPress press;
    if (!keyPressFor(virtualKey, press)) return false;
    QWindow* target = QGuiApplication::focusWindow();
    if (!target)
        if (QWidget* active = QApplication::activeWindow()) target = active->windowHandle();
    if (!target) return false;
    // Handling the press may delete the window; the release is then skipped and the result is
    // still true.
    QPointer<QWindow> window = target;
    QKeyEvent down(QEvent::KeyPress, press.key, press.modifiers, press.text);
    QCoreApplication::sendEvent(window, &down);
    if (!window) return true;
    // Sent even when a hook used up the press, since the filter looks at presses only.
    QKeyEvent up(QEvent::KeyRelease, press.key, press.modifiers, press.text);
    QCoreApplication::sendEvent(window, &up);
    return true;
}

} // namespace kv
