#pragma once
// Inside the window base: the Qt widgets behind a Window, its surface and its mailbox.
// Only platform/gui sources include this header.

#include "platform/gui/Geometry.h"
#include "platform/gui/Menu.h"
#include "platform/gui/detail/HandleRegistry.h"
#include "platform/gui/detail/QtObjectCache.h"
#include "platform/gui/detail/TimerSet.h"
#include "platform/gui/Window.h"
#include "platform/gui/WindowClass.h"

#include <QImage>
#include <QMainWindow>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>


namespace kv::detail {

// The picture of a window's client area. `lock` guards `image`, `painter` and `objects`.
// The first Canvas begins the painter on the image and it stays active until the image is
// replaced, so that a frame of the live displays does not set up a painter each time.
// The image holds `scale` device pixels per client pixel in each direction (the screen's
// device pixel ratio, rounded up), and carries that ratio, so the painter draws client
// coordinates at the device's resolution.
struct Surface {
    std::recursive_mutex lock;
    QImage image;
    QPainter painter;  // declared after the image: it ends before the image goes
    ThreadObjects objects;
    int dpiY = 96;
    int scale = 1;
    // What other threads have drawn and the GUI thread has yet to show (client pixels;
    // empty when no request is in flight), guarded by `showLock`, a leaf lock that may be
    // taken while `lock` is held.
    std::mutex showLock;
    Rect showArea;
    bool showPending = false;
    QPointer<QWidget> view;  // read on the GUI thread only
};

// Begins the surface's painter on its image unless it is active; no antialiasing.
void beginPainting(Surface& surface);

// Asks the GUI thread to show `changed` of the surface (client pixels, right and bottom
// excluded; empty: nothing changed); from the GUI thread itself at once, from any other
// thread by a queued request that shows every area drawn until it runs.
void requestShow(const std::shared_ptr<Surface>& surface, const Rect& changed);

class SurfaceView;
class TopWidget;

struct CopyDataRecord {
    intptr_t data = 0;
    std::vector<unsigned char> bytes;
};

struct WindowImpl {
    explicit WindowImpl(Window& owner) : owner(owner) {}

    Window& owner;
    WindowHandle handle = kNoWindow;
    WindowClass windowClass;
    TopWidget* top = nullptr;
    SurfaceView* view = nullptr;
    std::unique_ptr<Menu> menu;
    std::shared_ptr<Surface> surface;
    TimerSet timers;
    bool captured = false;
    bool created = false;     // onCreate succeeded
    bool destroying = false;  // inside destroy()

    // Paint state (GUI thread).
    bool invalid = false;
    bool erase = false;
    Rect invalidArea;

    // The device pixel ratio the surface is drawn at; 0: the screen's.
    int forcedScale = 0;

    // The outer rectangle asked for, applied again once the frame size is known.
    Rect wantedOuter;
    bool outerPending = false;

    // Copy-data mailbox, guarded by the window registry's lock.
    std::deque<CopyDataRecord> mailbox;
    std::vector<CopyDataRecord> spare;
    bool deliveryQueued = false;

    // Handlers, called from the widgets and the queued deliveries.
    void paintIfInvalid();
    void resized(int width, int height);
    void resizeSurface(int width, int height);
    // Device pixels per client pixel that the surface should have now.
    int wantedScale() const;
    void minimizedChanged(bool minimized);
    void closeRequested() { owner.onClose(); }
    void key(int virtualKey, bool systemKey) { owner.onKeyDown(virtualKey, systemKey); }
    void mouseMove(Point p, unsigned buttons) { owner.onMouseMove(p, buttons); }
    void leftDown(Point p) { owner.onLeftDown(p); }
    void leftUp(Point p) { owner.onLeftUp(p); }
    void rightDown(Point p) { owner.onRightDown(p); }
    void wheel(int delta) { owner.onWheel(delta); }
    std::string toolTip(Point p) { return owner.onToolTip(p); }
    void timer(int id) { owner.onTimer(id); }
    void command(int id) { owner.onCommand(id); }
    void applyWantedOuter();

    static void deliverCommand(WindowHandle handle, int command);
    static void deliverKey(WindowHandle handle, int virtualKey);
    static void deliverCopyData(WindowHandle handle);
};

// The window behind a live handle, or nullptr. GUI thread only.
WindowImpl* lookupWindow(WindowHandle handle);
// The top-level widget of a window (message box owners, tests); nullptr when gone.
QWidget* topWidgetOf(const Window* window);
QWidget* viewOf(const Window* window);

class SurfaceView : public QWidget {
public:
    SurfaceView(WindowImpl* impl, QWidget* parent);
    WindowImpl* impl;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    // The pointer resting on the view for a moment asks for the hint there (the window
    // system's own tooltip timing does not reach a view that takes every mouse move).
    void restartHint(const QPoint& at);
    void stopHint();
    QTimer* hintTimer;
    QPoint hintAt;
};

class TopWidget : public QMainWindow {
public:
    explicit TopWidget(WindowImpl* impl);
    WindowImpl* impl;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
};

// Maps a key press to its virtual-key code; 0 when it has none.
int virtualKeyFor(int qtKey, bool keypad);

} // namespace kv::detail
