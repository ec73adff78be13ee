/*
 * Builds a window from two Qt widgets, a top-level frame and a view inside it, with an off-screen
 * surface that paint handlers draw into and the view copies to the screen. Qt events enter through
 * the widgets, become client points, button bits and virtual keys, and go through WindowImpl to
 * the owner's handlers. Posted commands, keys and copy-data travel by window handle, which is
 * looked up again at delivery, so what was meant for a destroyed window is dropped. Widgets are
 * deleted later than the window lets go of them; until then their cleared impl pointer keeps late
 * events from reaching it.
 */
#include "platform/gui/Window.h"

#include "platform/gui/Application.h"
#include "platform/gui/Canvas.h"
#include "platform/gui/Menu.h"
#include "platform/gui/VirtualKeys.h"
#include "platform/gui/detail/GuiQueue.h"
#include "platform/gui/detail/MenuBuilder.h"
#include "platform/gui/detail/WindowImpl.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHelpEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QLayout>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScreen>
#include <QStyle>
#include <QThread>
#include <QToolTip>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <utility>

namespace kv {

namespace detail {

namespace {

// Live windows by handle; the registry's lock also guards their copy-data mailboxes.
HandleRegistry<WindowHandle, WindowImpl> registry;

// False also when there is no application object, so a caller then takes its off-thread route.
bool onGuiThread() {
    auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// Fractions are cut toward zero: 10.7 becomes 10, and -0.5 becomes 0.
Point clientPoint(const QPointF& p) { return {static_cast<int>(p.x()), static_cast<int>(p.y())}; }

unsigned buttonsOf(Qt::MouseButtons buttons) {
    unsigned result = 0;
    if (buttons & Qt::LeftButton) result |= MK_LBUTTON;
    if (buttons & Qt::RightButton) result |= MK_RBUTTON;
    if (buttons & Qt::MiddleButton) result |= MK_MBUTTON;
    return result;
}

// Each character of a row is looked up in the palette, and the first entry with that key gives an
// opaque pixel. A character without an entry, the rest of a short row and missing rows stay
// transparent.
QImage iconImage(const IconTemplate& icon) {
    QImage image(icon.width, icon.height, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int y = 0; y < icon.height && y < static_cast<int>(icon.rows.size()); ++y) {
        const char* row = icon.rows[y];
        for (int x = 0; x < icon.width && row[x] != '\0'; ++x) {
            for (const IconColor& entry : icon.palette) {
                if (entry.key == row[x]) {
                    image.setPixel(x, y, qRgb(entry.color.red, entry.color.green, entry.color.blue));
                    break;
                }
            }
        }
    }
    return image;
}

} // namespace

WindowImpl* implOf(const Window& window) { return window.impl_.get(); }

// Callers test the result for null, since a handle can outlive its window.
WindowImpl* lookupWindow(WindowHandle handle) { return registry.find(handle); }

QWidget* topWidgetOf(const Window* window) {
    return window ? implOf(*window)->top : nullptr;
}

QWidget* viewOf(const Window* window) {
    return window ? implOf(*window)->view : nullptr;
}

// Leaves an active painter alone, so its current settings survive. The hints are set after each
// begin because QPainter::begin resets the painter's state.
void beginPainting(Surface& surface) {
    if (surface.painter.isActive()) return;
    surface.painter.begin(&surface.image);
    surface.painter.setRenderHint(QPainter::Antialiasing, false);
    surface.painter.setRenderHint(QPainter::TextAntialiasing, true);  // shapes stay exact, text is smoothed
}

// Gets drawn pixels onto the screen from whichever thread drew them. The GUI thread updates the
// view directly; another thread widens a shared area and queues one update for it. Areas {0, 0,
// 10, 10} and {20, 5, 30, 15} drawn before that update runs are shown as {0, 0, 30, 15}.
void requestShow(const std::shared_ptr<Surface>& surface, const Rect& changed) {
    if (changed.right <= changed.left || changed.bottom <= changed.top) return;
    const auto areaOf = [](const Rect& r) { return QRect(r.left, r.top, r.width(), r.height()); };
    if (onGuiThread()) {
        if (surface->view) surface->view->update(areaOf(changed));
        return;
    }
    {
        // One request in flight is enough: it shows the union of what was drawn by then.
        std::lock_guard hold(surface->showLock);
        // With nothing pending, the stored area was already handed to the view, so it is replaced,
        // not widened.
        Rect& area = surface->showArea;
        area = surface->showPending ? Rect{std::min(area.left, changed.left), std::min(area.top, changed.top),
                                           std::max(area.right, changed.right), std::max(area.bottom, changed.bottom)}
                                    : changed;
        if (std::exchange(surface->showPending, true)) return;
    }
    // A weak pointer, so that a waiting request does not keep the surface of a destroyed window
    // alive.
    std::weak_ptr<Surface> weak = surface;
    queueOnGuiThread([weak, areaOf] {
        auto s = weak.lock();
        if (!s) return;
        Rect area;
        {
            // Area and flag are taken under one lock: a drawing that comes later finds no request
            // pending and queues its own.
            std::lock_guard hold(s->showLock);
            area = s->showArea;
            s->showPending = false;
        }
        // The view is null once destroy() has run, even if a drawing thread still holds the
        // surface.
        if (s->view) s->view->update(areaOf(area));
    });
}

void WindowImpl::paintIfInvalid() {
    if (!invalid) return;
    // The handler may destroy the window, which clears both invalid and top; hence both are tested
    // again below.
    owner.onPaint();
    // A paint handler that did not paint still validates, as the default would.
    if (invalid && top) {
        PaintCanvas canvas(owner);
    }
}

// The surface is replaced before onSize runs, so a handler that draws at once already has the new
// size to draw on.
void WindowImpl::resized(int width, int height) {
    resizeSurface(width, height);
    owner.invalidate(true);
    int kind = top->isMaximized() ? SIZE_MAXIMIZED : SIZE_RESTORED;
    // Held back until onCreate has succeeded. The minimized state is left to minimizedChanged,
    // which reports it as 0 by 0.
    if (created && !top->isMinimized()) owner.onSize(kind, width, height);
}

int WindowImpl::wantedScale() const {
    if (forcedScale > 0) return forcedScale;
    const qreal ratio = view ? view->devicePixelRatioF() : 1.0;
    return std::clamp(static_cast<int>(std::ceil(ratio - 0.01)), 1, 8);
}

// Swaps in a new image of the wanted size and scale, with the old content kept at the top left
// over the background colour. The surface lock is held throughout, so a thread that draws under it
// does not meet a half-replaced image.
void WindowImpl::resizeSurface(int width, int height) {
    {
        std::lock_guard lock(surface->lock);
        const int scale = wantedScale();
        // At least one logical pixel each way, because a QImage of zero size is null and cannot be
        // painted on. A 300 by 200 view at scale 2 gets 600 by 400 pixels.
        QImage image(std::max(width, 1) * scale, std::max(height, 1) * scale, QImage::Format_RGB32);
        // With the ratio set, painters keep working in logical coordinates, and the old image
        // copied below keeps its place when the scale changes.
        image.setDevicePixelRatio(scale);
        const Color bg = windowClass.background;
        image.fill(qRgb(bg.red, bg.green, bg.blue));
        const bool painting = surface->painter.isActive();
        // A QPainter must not stay active on an image that is being replaced. It is ended here and
        // begun again on the new image.
        if (painting) surface->painter.end();
        {
            QPainter copy(&image);
            copy.drawImage(0, 0, surface->image);
        }
        surface->image = std::move(image);
        surface->scale = scale;
        if (painting) beginPainting(*surface);
        if (QScreen* screen = top->screen()) surface->dpiY = qRound(screen->logicalDotsPerInchY());
    }
}

// Restoring reports the view's current size, even if no resize came with it.
void WindowImpl::minimizedChanged(bool minimized) {
    if (!created) return;
    if (minimized) {
        owner.onSize(SIZE_MINIMIZED, 0, 0);
    } else {
        int kind = top->isMaximized() ? SIZE_MAXIMIZED : SIZE_RESTORED;
        owner.onSize(kind, view->width(), view->height());
    }
}

// Corrects the outer rectangle once the window manager's frame is known. If 400 by 300 was wanted
// before there was a frame, the client area got all of it; with a frame adding 8 by 30 the window
// measures 408 by 330, and the second setWindowRect shrinks the client area to 392 by 270.
void WindowImpl::applyWantedOuter() {
    if (!outerPending || !top || top->isMaximized() || top->isMinimized()) return;
    QSize frame = top->frameGeometry().size() - top->geometry().size();
    // No frame reported yet: the request stays pending for a later call.
    if (frame.width() == 0 && frame.height() == 0) return;
    outerPending = false;
    if (top->frameGeometry() != QRect(wantedOuter.left, wantedOuter.top, wantedOuter.width(), wantedOuter.height()))
        owner.setWindowRect(wantedOuter);
    // setWindowRect has just set the flag again; clearing it keeps the correction from being
    // repeated at each show.
    outerPending = false;
}

void WindowImpl::deliverCommand(WindowHandle handle, int command) {
    if (WindowImpl* impl = lookupWindow(handle)) impl->owner.onCommand(command);
}

void WindowImpl::deliverKey(WindowHandle handle, int virtualKey) {
    if (WindowImpl* impl = lookupWindow(handle)) impl->owner.onKeyDown(virtualKey, false);
}

// Empties the mailbox one record at a time. Each record is taken under the registry lock, but the
// handler runs without it, so it may post more data or destroy the window; the handle is looked up
// anew in each round, and a removed window ends the loop.
void WindowImpl::deliverCopyData(WindowHandle handle) {
    for (;;) {
        CopyDataRecord record;
        WindowImpl* impl = nullptr;
        bool taken = false;
        const bool live = registry.locked(handle, [&](WindowImpl& w) {
            impl = &w;
            if (w.mailbox.empty()) {
                // Cleared under the same lock that found the mailbox empty, so a record posted
                // right after this queues a new delivery instead of being stranded.
                w.deliveryQueued = false;
                return;
            }
            record = std::move(w.mailbox.front());
            w.mailbox.pop_front();
            taken = true;
        });
        if (!live || !taken) return;
        impl->owner.onCopyData({record.data, record.bytes.data(), record.bytes.size()});
        // The used record goes back to the spares, where postCopyData can reuse its buffer. The
        // lookup is repeated because the handler may have destroyed the window.
        registry.locked(handle, [&](WindowImpl& w) {
            if (w.spare.size() < kCopyDataMailboxSize) w.spare.push_back(std::move(record));
        });
    }
}

// Digits, letters and function keys are mapped by their distance from the first of their run:
// Qt::Key_5 gives 0x35, or 0x65 on the keypad, and F3 gives 0x72. The result 0 means there is no
// code, and keyPressEvent then leaves the key to Qt.
int virtualKeyFor(int key, bool keypad) {
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return (keypad ? VK_NUMPAD0 : VK_0) + (key - Qt::Key_0);
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return VK_A + (key - Qt::Key_A);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return VK_F1 + (key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Tab: return VK_TAB;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    // The arithmetic signs have codes on the keypad alone; from the main keyboard they yield 0.
    case Qt::Key_Asterisk: return keypad ? VK_MULTIPLY : 0;
    case Qt::Key_Plus: return keypad ? VK_ADD : 0;
    case Qt::Key_Minus: return keypad ? VK_SUBTRACT : 0;
    case Qt::Key_Slash: return keypad ? VK_DIVIDE : 0;
    // Both characters count, since the keypad's decimal key sends a comma in some keyboard
    // layouts.
    case Qt::Key_Period:
    case Qt::Key_Comma: return keypad ? VK_DECIMAL : 0;
    default: return 0;
    }
}

SurfaceView::SurfaceView(WindowImpl* impl, QWidget* parent)
    : QWidget(parent), impl(impl), hintTimer(new QTimer(this)) {
    // Promises Qt that paintEvent covers its whole area, so Qt does not clear it first, which
    // would flicker.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    // Without tracking, Qt reports moves only while a button is down, and hints could not follow a
    // free pointer.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    hintTimer->setSingleShot(true);
    // The expired timer sends the view a tool tip event of its own, so these hints and Qt's take
    // the same path through event().
    connect(hintTimer, &QTimer::timeout, this, [this] {
        QHelpEvent rest(QEvent::ToolTip, hintAt, mapToGlobal(hintAt));
        QCoreApplication::sendEvent(this, &rest);
    });
}

// Called for each move without a button, which starts the wait over: the hint comes once the
// pointer has rested for the style's delay.
void SurfaceView::restartHint(const QPoint& at) {
    hintAt = at;
    hintTimer->start(style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay, nullptr, this));
}

void SurfaceView::stopHint() {
    hintTimer->stop();
    QToolTip::hideText();
}

void SurfaceView::leaveEvent(QEvent*) { stopHint(); }

bool SurfaceView::event(QEvent* event) {
    if (event->type() != QEvent::ToolTip || !impl) return QWidget::event(event);
    auto* help = static_cast<QHelpEvent*>(event);
    const std::string tip = impl->toolTip(clientPoint(help->pos()));
    if (tip.empty()) {
        QToolTip::hideText();
        event->ignore();
    } else {
        QToolTip::showText(help->globalPos(), QString::fromStdString(tip), this);
    }
    return true;
}

// Only the parts of the surface that changed since the last show are copied. A window
// that moved to a screen of another pixel ratio gets a new surface and is painted anew.
void SurfaceView::paintEvent(QPaintEvent* event) {
    // Null once the window has let this widget go, while the widget still waits for its deletion.
    if (!impl) return;
    if (impl->wantedScale() != impl->surface->scale) {
        impl->resizeSurface(width(), height());
        impl->owner.invalidate(true);
    }
    impl->paintIfInvalid();
    // Painting runs the owner's handler, which may have destroyed the window and cleared impl.
    if (!impl) return;
    auto surface = impl->surface;
    QPainter screen(this);
    // Keeps a thread that draws under this lock from changing the image during the copy.
    std::lock_guard lock(surface->lock);
    // Target areas are in logical pixels, source areas in surface pixels: at scale 2, x 10 and
    // width 20 are read from x 20 and width 40.
    const int s = surface->scale;
    // A fractional screen ratio (1.5) gets the next whole one's surface, smoothly reduced.
    if (s != devicePixelRatioF()) screen.setRenderHint(QPainter::SmoothPixmapTransform);
    for (const QRect& area : event->region())
        screen.drawImage(QRectF(area), surface->image,
                         QRectF(area.x() * s, area.y() * s, area.width() * s, area.height() * s));
}

void SurfaceView::resizeEvent(QResizeEvent*) {
    if (impl) impl->resized(width(), height());
}

void SurfaceView::keyPressEvent(QKeyEvent* event) {
    if (!impl) return;
    int vk = virtualKeyFor(event->key(), event->modifiers() & Qt::KeypadModifier);
    if (vk == 0) return QWidget::keyPressEvent(event);
    // Any key pressed with Alt held, and F10 even without it, is passed on as a system key.
    bool system = (event->modifiers() & Qt::AltModifier) || vk == VK_F10;
    impl->key(vk, system);
}

void SurfaceView::mousePressEvent(QMouseEvent* event) {
    stopHint();
    if (!impl) return;
    if (event->button() == Qt::LeftButton) impl->leftDown(clientPoint(event->position()));
    else if (event->button() == Qt::RightButton) impl->rightDown(clientPoint(event->position()));
}

void SurfaceView::mouseReleaseEvent(QMouseEvent* event) {
    if (impl && event->button() == Qt::LeftButton) impl->leftUp(clientPoint(event->position()));
}

void SurfaceView::mouseMoveEvent(QMouseEvent* event) {
    // A move with a button held cancels the waiting hint and starts no new one.
    if (event->buttons() == Qt::NoButton) restartHint(event->position().toPoint());
    else hintTimer->stop();
    if (impl) impl->mouseMove(clientPoint(event->position()), buttonsOf(event->buttons()));
}

void SurfaceView::wheelEvent(QWheelEvent* event) {
    stopHint();
    if (!impl) return;
    // Vertical turning only, in eighths of a degree: a usual wheel notch of 15 degrees gives 120.
    // A purely horizontal turn gives 0 and is not reported.
    int delta = event->angleDelta().y();
    if (delta != 0) impl->wheel(delta);
}

TopWidget::TopWidget(WindowImpl* impl) : impl(impl) {
    // destroy() decides when the widget is deleted; closing must not do it.
    setAttribute(Qt::WA_DeleteOnClose, false);
}

void TopWidget::closeEvent(QCloseEvent* event) {
    // The window decides itself (onClose); the widget never closes on its own.
    event->ignore();
    if (impl) impl->closeRequested();
}

void TopWidget::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (!impl || event->type() != QEvent::WindowStateChange) return;
    auto old = static_cast<QWindowStateChangeEvent*>(event)->oldState();
    bool wasMinimized = old & Qt::WindowMinimized;
    // Only entering or leaving the minimized state is reported here. Going from normal to
    // maximized leaves both sides false, and that size change arrives through resizeEvent.
    if (wasMinimized != isMinimized()) impl->minimizedChanged(isMinimized());
}

void TopWidget::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!impl) return;
    impl->applyWantedOuter();
    // Window managers report the frame a little after the window is mapped.
    WindowHandle handle = impl->handle;
    // Captures the handle, not the window, which may be destroyed before the time is up.
    QTimer::singleShot(300, this, [handle] {
        if (WindowImpl* w = lookupWindow(handle)) w->applyWantedOuter();
    });
}

} // namespace detail

using detail::WindowImpl;

Window::Window() : impl_(std::make_unique<WindowImpl>(*this)) {}

// Any derived part is gone by now, so a derived class's onDestroy runs only if destroy() was
// called earlier.
Window::~Window() { destroy(); }

// Returns false when the window already exists, the class is unknown, or onCreate refuses or
// throws. After a refusal the window is back in its state without widgets and handle, so create()
// can be tried again.
bool Window::create(std::string_view className, std::string_view title, const Rect& rect) {
    if (exists()) return false;
    const WindowClass* windowClass = findWindowClass(className);
    if (!windowClass) return false;
    WindowImpl& w = *impl_;
    w.windowClass = *windowClass;
    // Registered before the menu is built and onCreate runs, because both work with the handle.
    w.handle = detail::registry.add(&w);
    w.surface = std::make_shared<detail::Surface>();
    w.top = new detail::TopWidget(&w);
    w.view = new detail::SurfaceView(&w, w.top);
    w.top->setCentralWidget(w.view);
    w.top->setFocusProxy(w.view);
    w.surface->view = w.view;
    if (w.windowClass.menu) w.menu = detail::buildMenu(*w.windowClass.menu, w.top, w.handle);
    w.top->setWindowTitle(QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())));
    setWindowRect(rect);
    // The client area is the whole window below the menu bar, without margins.
    w.top->setContentsMargins(0, 0, 0, 0);
    if (QLayout* layout = w.top->layout()) {
        layout->setContentsMargins(0, 0, 0, 0);
        layout->activate();
    }
    // Qt may hold back resize events until a widget is shown; sizing the surface here gives
    // onCreate one that fits the view.
    w.resizeSurface(w.view->width(), w.view->height());
    w.invalid = true;
    w.erase = true;
    w.invalidArea = clientRect();

    bool created = false;
    // An exception from onCreate counts as a refusal and goes no further.
    try {
        created = onCreate();
    } catch (...) {
        created = false;
    }
    // Set only now, so size changes made while the window was being built did not reach onSize.
    w.created = created;
    if (!created) {
        // A refused window never existed: no onDestroy.
        detail::registry.remove(w.handle);
        w.menu.reset();
        // The widgets live on until the event loop deletes them; their events must no longer lead
        // to this window.
        w.view->impl = nullptr;
        w.top->impl = nullptr;
        w.top->deleteLater();
        w.top = nullptr;
        w.view = nullptr;
        w.surface.reset();
        w.handle = kNoWindow;
        return false;
    }
    return true;
}

// Does nothing without a window. onDestroy runs first, then the handle is unlisted, then timers,
// capture, menu and widgets go. At the end the flags are reset, so that create() can build a new
// window on the same object.
void Window::destroy() {
    WindowImpl& w = *impl_;
    if (!w.top || w.destroying) return;
    // onDestroy sees the complete window; a destroy() from inside it does nothing more.
    w.destroying = true;
    onDestroy();
    WindowHandle handle = w.handle;
    detail::registry.remove(handle);
    // Unlisted, the mailbox is out of every other thread's reach.
    w.mailbox.clear();
    w.spare.clear();
    w.deliveryQueued = false;
    w.timers.killAll();
    // Needs the view, so it comes before the pointer is cleared.
    releaseCapture();
    detail::TopWidget* top = w.top;
    w.menu.reset();
    w.view->impl = nullptr;
    top->impl = nullptr;
    w.view = nullptr;
    w.top = nullptr;
    top->hide();
    // Not deleted on the spot, since destroy() may have been called from one of the widget's own
    // event handlers.
    top->deleteLater();
    {
        // Another thread may still hold the surface. It can go on drawing there, but a request to
        // show the result finds no view and ends.
        std::lock_guard lock(w.surface->lock);
        w.surface->view = nullptr;
    }
    w.surface.reset();
    w.handle = kNoWindow;
    w.invalid = false;
    w.created = false;
    w.destroying = false;
}

bool Window::exists() const { return impl_->top != nullptr; }

WindowHandle Window::handle() const { return impl_->handle; }

void Window::show(int showCommand) {
    QMainWindow* top = impl_->top;
    if (!top) return;
    switch (showCommand) {
    case SW_HIDE: top->hide(); break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE: top->showMinimized(); break;
    case SW_SHOWMAXIMIZED: top->showMaximized(); break;
    // Drops the minimized flag alone, so a window that was maximized before comes back maximized.
    case SW_RESTORE: top->setWindowState(top->windowState() & ~Qt::WindowMinimized); top->show(); break;
    default: top->show(); break;
    }
}

// Brings the surface up to date now instead of at the next paint event; the copy to the screen
// still comes with that event.
void Window::update() {
    if (!impl_->top) return;
    impl_->paintIfInvalid();
}

bool Window::isMaximized() const { return impl_->top && impl_->top->isMaximized(); }

bool Window::isMinimized() const { return impl_->top && impl_->top->isMinimized(); }

void Window::bringToFront() {
    QMainWindow* top = impl_->top;
    if (!top) return;
    if (top->isMinimized()) top->setWindowState(top->windowState() & ~Qt::WindowMinimized);
    top->show();
    top->raise();
    top->activateWindow();
}

Rect Window::windowRect() const {
    if (!impl_->top) return {};
    QRect r = impl_->top->frameGeometry();
    // Right and bottom are exclusive: x 100 with width 400 gives 500, where QRect::right() would
    // say 499.
    return {r.x(), r.y(), r.x() + r.width(), r.y() + r.height()};
}

Rect Window::clientRect() const {
    if (!impl_->view) return {};
    return {0, 0, impl_->view->width(), impl_->view->height()};
}

Point Window::clientToScreen(Point p) const {
    if (!impl_->view) return p;
    QPoint q = impl_->view->mapToGlobal(QPoint(p.x, p.y));
    return {q.x(), q.y()};
}

Point Window::screenToClient(Point p) const {
    if (!impl_->view) return p;
    QPoint q = impl_->view->mapFromGlobal(QPoint(p.x, p.y));
    return {q.x(), q.y()};
}

void Window::setWindowRect(const Rect& rect) {
    WindowImpl& w = *impl_;
    if (!w.top) return;
    // Remembered because the frame may still be unknown; applyWantedOuter then sets the rectangle
    // again.
    w.wantedOuter = rect;
    w.outerPending = true;
    // Position and size change together, so the size handler sees the final rectangle.
    QRect outer = w.top->frameGeometry(), inner = w.top->geometry();
    // Qt's setGeometry takes the area inside the frame. For {100, 100, 500, 400} and a frame with
    // 4 at the left, 30 on top and 8 by 34 in all, that is position 104, 130 and size 392 by 266.
    int frameLeft = inner.x() - outer.x(), frameTop = inner.y() - outer.y();
    int frameWidth = outer.width() - inner.width(), frameHeight = outer.height() - inner.height();
    w.top->setGeometry(rect.left + frameLeft, rect.top + frameTop, std::max(1, rect.width() - frameWidth),
                       std::max(1, rect.height() - frameHeight));
}

void Window::setTitle(std::string_view title) {
    if (impl_->top)
        impl_->top->setWindowTitle(QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())));
}

std::string Window::title() const {
    return impl_->top ? impl_->top->windowTitle().toStdString() : std::string();
}

void Window::setIcons(const IconTemplate& big, const IconTemplate& small) {
    if (!impl_->top) return;
    QIcon icon;
    icon.addPixmap(QPixmap::fromImage(detail::iconImage(big)));
    icon.addPixmap(QPixmap::fromImage(detail::iconImage(small)));
    impl_->top->setWindowIcon(icon);
}

Menu* Window::menu() { return impl_->menu.get(); }

void Window::setPixelRatio(int ratio) {
    WindowImpl& w = *impl_;
    // Zero or less returns to the screen's own ratio. The value is kept even without a view, and
    // create() then uses it.
    w.forcedScale = std::max(0, ratio);
    if (!w.view) return;
    w.resizeSurface(w.view->width(), w.view->height());
    invalidate(true);
}

int Window::pixelRatio() const { return impl_->surface ? impl_->surface->scale : 1; }

void Window::invalidate(bool erase) {
    invalidate(clientRect(), erase);
}

// Clips the area to the client area and merges it with what is already waiting. One bounding
// rectangle is kept: {0, 0, 10, 10} and {50, 50, 60, 60} become {0, 0, 60, 60}. An area with
// nothing inside the client area changes nothing.
void Window::invalidate(const Rect& area, bool erase) {
    WindowImpl& w = *impl_;
    if (!w.view) return;
    Rect client = clientRect();
    Rect a{std::max(area.left, client.left), std::max(area.top, client.top),
           std::min(area.right, client.right), std::min(area.bottom, client.bottom)};
    if (a.right <= a.left || a.bottom <= a.top) return;
    if (w.invalid) {
        a = {std::min(a.left, w.invalidArea.left), std::min(a.top, w.invalidArea.top),
             std::max(a.right, w.invalidArea.right), std::max(a.bottom, w.invalidArea.bottom)};
    }
    w.invalid = true;
    // A request to erase is not undone by a later one without it.
    w.erase = w.erase || erase;
    w.invalidArea = a;
    w.view->update(QRect(a.left, a.top, a.width(), a.height()));
}

void Window::setTimer(int id, int periodMs) {
    WindowImpl& w = *impl_;
    if (!w.top) return;
    const WindowHandle handle = w.handle;
    // The callback finds the window by handle at each tick, so it does not depend on the object
    // still being there.
    w.timers.set(w.top, id, periodMs, 1, [handle](int timerId) {
        if (WindowImpl* impl = detail::lookupWindow(handle)) impl->timer(timerId);
    });
}

void Window::killTimer(int id) { impl_->timers.kill(id); }

void Window::setCapture() {
    if (!impl_->view) return;
    impl_->view->grabMouse();
    impl_->captured = true;
}

void Window::releaseCapture() {
    // Lets go only of a grab made by setCapture, and may be called without one.
    if (!impl_->view || !impl_->captured) return;
    impl_->view->releaseMouse();
    impl_->captured = false;
}

bool Window::hasCapture() const { return impl_->view && impl_->captured; }

void Window::close() {
    // Only asks: onClose decides whether the window goes.
    if (exists()) onClose();
}

// The qualified name is needed, as the member function hides the free one of the same name.
void Window::postCommand(int command) { kv::postCommand(handle(), command); }

void Window::postKey(int virtualKey) { kv::postKey(handle(), virtualKey); }

// Making the canvas and letting it go is enough to validate the window, so a window that draws
// nothing needs no handler of its own.
void Window::onPaint() { PaintCanvas canvas(*this); }

// False when the window does not exist now. True is no promise of delivery, as the window may be
// destroyed before the command's turn comes.
bool postCommand(WindowHandle window, int command) {
    if (!detail::lookupWindow(window)) return false;
    return detail::queueOnGuiThread([window, command] { WindowImpl::deliverCommand(window, command); });
}

bool postKey(WindowHandle window, int virtualKey) {
    if (!detail::lookupWindow(window)) return false;
    return detail::queueOnGuiThread([window, virtualKey] { WindowImpl::deliverKey(window, virtualKey); });
}

// Copies the bytes into the window's mailbox, so the caller may reuse its buffer at once. False
// without an application, without such a window, or when the mailbox is full; a full mailbox
// refuses the new record and keeps the older ones.
bool postCopyData(WindowHandle window, intptr_t data, const void* bytes, size_t size) {
    auto* app = QCoreApplication::instance();
    if (!app) return false;
    bool accepted = false;
    bool queue = false;
    detail::registry.locked(window, [&](WindowImpl& w) {
        if (w.mailbox.size() >= kCopyDataMailboxSize) return;
        detail::CopyDataRecord record;
        if (!w.spare.empty()) {
            record = std::move(w.spare.back());
            w.spare.pop_back();
        }
        record.data = data;
        record.bytes.resize(size);
        // With size 0 the pointer is not used and may be null.
        if (size) std::memcpy(record.bytes.data(), bytes, size);
        w.mailbox.push_back(std::move(record));
        // One queued delivery empties the whole mailbox, so only a post that finds none queued
        // asks for one: three quick posts can mean one queued call and three onCopyData calls.
        queue = !w.deliveryQueued;
        w.deliveryQueued = true;
        accepted = true;
    });
    // Queued after the registry lock is released, so that lock is not held while the GUI queue is
    // used.
    if (queue) detail::queueOnGuiThread([window] { WindowImpl::deliverCopyData(window); });
    return accepted;
}

} // namespace kv
