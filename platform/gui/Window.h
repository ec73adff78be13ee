#pragma once
// The window base. A window is a top-level desktop window with an optional menu bar and a
// client area whose picture lives in a surface (see Canvas.h). Subclasses override the
// handlers of the messages they care about; every handler runs on the GUI thread. The
// window classes (WindowClass.h) give a window its menu and background.
//
// A Window is used on the GUI thread, with two exceptions: a Canvas may be taken on any
// thread while the window exists, and messages from other threads reach a window through
// its handle (postCommand, postKey, postCopyData). A handle stays valid as a number after
// its window is gone; posting to a window that no longer exists does nothing.

#include "platform/gui/Geometry.h"
#include "platform/gui/IconTemplate.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace kv {

class Menu;

using WindowHandle = uint32_t;
inline constexpr WindowHandle kNoWindow = 0;

// Show commands.
enum ShowCommand : int {
    SW_HIDE = 0,
    SW_SHOWNORMAL = 1,
    SW_SHOWMINIMIZED = 2,
    SW_SHOWMAXIMIZED = 3,
    SW_MAXIMIZE = 3,
    SW_SHOW = 5,
    SW_MINIMIZE = 6,
    SW_RESTORE = 9,
    SW_SHOWDEFAULT = 10,
};

// The kind of size change onSize reports.
enum SizeKind : int { SIZE_RESTORED = 0, SIZE_MINIMIZED = 1, SIZE_MAXIMIZED = 2 };

// Mouse buttons held during a mouse move.
enum MouseButtons : unsigned { MK_LBUTTON = 0x1, MK_RBUTTON = 0x2, MK_MBUTTON = 0x10 };

// One wheel notch.
inline constexpr int WHEEL_DELTA = 120;

// A copy-data message: a word and a block of bytes that stays valid during the handler.
struct CopyData {
    intptr_t data = 0;
    const void* bytes = nullptr;
    size_t size = 0;
};

class Window;
namespace detail {
struct WindowImpl;
WindowImpl* implOf(const Window& window);
}

class Window {
public:
    Window();
    // Destroys the window if it still exists. Destruction from here runs Window's own
    // onDestroy, not the subclass's: a subclass whose onDestroy matters calls destroy()
    // in its own destructor.
    virtual ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Creates the window of the registered class `className` with `title`, its outer
    // rectangle (frame included) at `rect` in screen pixels, not yet shown. onCreate runs
    // inside; false when the class is unknown or onCreate refused (then the window does not
    // exist and onDestroy does not run).
    bool create(std::string_view className, std::string_view title, const Rect& rect);
    // Runs onDestroy, then removes the window from the screen. Harmless when gone.
    void destroy();
    bool exists() const;
    WindowHandle handle() const;

    void show(int showCommand);
    // Runs a pending paint now (the paint handler, then the screen is refreshed).
    void update();
    bool isMaximized() const;
    bool isMinimized() const;
    // Brings the window to the front, restoring it first when it is minimized.
    void bringToFront();

    // Outer rectangle in screen pixels, frame included.
    Rect windowRect() const;
    // Client rectangle: (0, 0) to the client area's size.
    Rect clientRect() const;
    Point clientToScreen(Point p) const;
    Point screenToClient(Point p) const;
    // Moves and resizes the window to the outer rectangle `rect`.
    void setWindowRect(const Rect& rect);

    void setTitle(std::string_view title);
    std::string title() const;
    void setIcons(const IconTemplate& big, const IconTemplate& small);

    // The menu bar built from the class menu; nullptr when the class has none.
    Menu* menu();

    // Device pixels per client pixel of the surface: the screen's device pixel ratio
    // (rounded up), or the one set here (0 follows the screen again). Client coordinates
    // stay what they are; only the picture gains resolution. For pictures at a chosen
    // ratio; the window is painted anew.
    void setPixelRatio(int ratio);
    int pixelRatio() const;

    // Marks the whole client area, or `area`, for painting; with `erase` the paint pass
    // first fills it with the class background. The paint handler runs when the GUI thread
    // is next idle, or at once from update().
    void invalidate(bool erase = true);
    void invalidate(const Rect& area, bool erase = true);

    // Timer `id` calls onTimer(id) every `periodMs` milliseconds until killTimer; setting
    // an existing id restarts it with the new period.
    void setTimer(int id, int periodMs);
    void killTimer(int id);

    // Mouse capture: while held, mouse moves and button releases outside the window still
    // reach it.
    void setCapture();
    void releaseCapture();
    bool hasCapture() const;

    // Asks the window to close, as its close box does: runs onClose now.
    void close();
    // Queues a command (as a menu choice does) or a key press for the window.
    void postCommand(int command);
    void postKey(int virtualKey);
    // Delivers a key press now, as a sent key message does.
    void sendKey(int virtualKey) { onKeyDown(virtualKey, false); }

protected:
    // Return false to refuse creation.
    virtual bool onCreate() { return true; }
    virtual void onDestroy() {}
    // The close box, close() and the termination signals come here; the default destroys
    // the window.
    virtual void onClose() { destroy(); }
    virtual void onSize(int /*kind*/, int /*width*/, int /*height*/) {}
    // The default validates (and erases) the invalid area.
    virtual void onPaint();
    // `systemKey`: the key came with Alt held, or is F10.
    virtual void onKeyDown(int /*virtualKey*/, bool /*systemKey*/) {}
    virtual void onCommand(int /*command*/) {}
    virtual void onTimer(int /*id*/) {}
    virtual void onMouseMove(Point /*client*/, unsigned /*buttons*/) {}
    virtual void onLeftDown(Point /*client*/) {}
    virtual void onLeftUp(Point /*client*/) {}
    virtual void onRightDown(Point /*client*/) {}
    // Signed delta, WHEEL_DELTA per notch; positive away from the user.
    virtual void onWheel(int /*delta*/) {}
    virtual void onCopyData(const CopyData& /*message*/) {}
    // The mouse rests on `client`: the hint to show there, one line; empty for none.
    virtual std::string onToolTip(Point /*client*/) { return {}; }

private:
    friend struct detail::WindowImpl;
    friend detail::WindowImpl* detail::implOf(const Window& window);
    std::unique_ptr<detail::WindowImpl> impl_;
};

// Posting by handle, from any thread. False when no such window exists.
bool postCommand(WindowHandle window, int command);
bool postKey(WindowHandle window, int virtualKey);
// Copies the data into the window's mailbox and queues its delivery to onCopyData, so the
// sender never waits for the GUI thread. The mailbox holds a few messages; false when the
// window is gone or its mailbox is full (the message is then dropped).
bool postCopyData(WindowHandle window, intptr_t data, const void* bytes, size_t size);
inline constexpr size_t kCopyDataMailboxSize = 8;

} // namespace kv
