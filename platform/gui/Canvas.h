#pragma once
// Drawing into a window's surface. Every window keeps its picture in a surface image of
// the size of its client area; a Canvas locks that surface for its lifetime, so it may be
// taken on any thread. A Canvas keeps the box of what it drew; when it is released, the
// window is asked to show that box of the surface: directly on the GUI thread, by a queued
// request for the whole surface from any other thread. No Canvas ever waits for the
// GUI thread, so a drawing thread cannot block on it. Canvases nest on one thread (a
// painter may take its own Canvas while the paint pass holds one); each keeps its own
// selected objects.
//
// The drawing conventions:
// - coordinates are client pixels, (0, 0) the top-left of the client area; on a screen of
//   more device pixels than client pixels (Window::pixelRatio) everything is drawn at the
//   device's resolution: a one-pixel line covers its client pixels' device pixels, and
//   text is rendered at the device's size, so the picture is the same, only sharper;
// - a line from a to b covers a and stops one pixel short of b;
// - polyline draws the segments between consecutive points, the last point excluded;
// - fillRect covers left <= x < right, top <= y < bottom;
// - rectangle, roundRect and ellipse fit the same box (right and bottom excluded), drawn
//   with the selected pen as outline and filled with the selected brush; with the null
//   pen the filled area is one pixel narrower and lower;
// - textOut puts the top-left corner of the text cell at (x, y); with the transparent
//   background mode only the glyphs are drawn;
// - lines, shapes and fills are not antialiased: every pixel they touch has the colour
//   drawn; text is antialiased in grayscale with full hinting, so its edge pixels are
//   blends of the text colour and what lay below, and a text looks the same wherever it
//   is drawn.
// The defaults of a fresh Canvas: black pen, white brush, a 16-pixel "Arial" font, black
// text on an opaque white background.

#include "platform/gui/GdiObjects.h"
#include "platform/gui/Geometry.h"

#include <memory>
#include <span>
#include <string_view>

namespace kv {

class Window;
namespace detail {
struct Surface;
}

enum class BackgroundMode { opaque, transparent };

class Canvas {
public:
    // Locks the window's surface.
    explicit Canvas(Window& window);
    // Unlocks it and asks the window to show what was drawn.
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    void selectPen(const Pen& pen) { pen_ = pen; }
    void selectBrush(const Brush& brush) { brush_ = brush; }
    void selectFont(const Font& font) { font_ = font; }
    void setTextColor(Color color) { textColor_ = color; }
    void setBackgroundMode(BackgroundMode mode) { backgroundMode_ = mode; }
    void setBackgroundColor(Color color) { backgroundColor_ = color; }

    void moveTo(int x, int y) { position_ = {x, y}; }
    // Draws from the current position to (x, y), excluded, and moves there.
    void lineTo(int x, int y);
    void polyline(std::span<const Point> points);
    void rectangle(int left, int top, int right, int bottom);
    void rectangle(const Rect& r) { rectangle(r.left, r.top, r.right, r.bottom); }
    // Corners rounded by an ellipse of cornerWidth by cornerHeight pixels.
    void roundRect(int left, int top, int right, int bottom, int cornerWidth, int cornerHeight);
    void ellipse(int left, int top, int right, int bottom);
    void fillRect(const Rect& r, const Brush& brush);
    void setPixel(int x, int y, Color color);
    Color pixel(int x, int y) const;
    void textOut(int x, int y, std::string_view text);
    // Width and height of `text` in the selected font.
    Point textExtent(std::string_view text) const;

    // Pixels per logical inch of the screen, vertically (for fontHeightForPoints).
    int dpiY() const;
    // The surface's extent: (0, 0) to the client area's size.
    Rect bounds() const;

protected:
    struct PaintPass {};
    Canvas(Window& window, PaintPass);

private:
    void drawLines(std::span<const Point> points);
    void touch(int left, int top, int right, int bottom);

    std::shared_ptr<detail::Surface> surface_;
    Window* window_;
    Pen pen_ = stock::blackPen;
    Brush brush_ = stock::whiteBrush;
    Font font_{"Arial", 16};
    Color textColor_ = rgb(0, 0, 0);
    Color backgroundColor_ = rgb(255, 255, 255);
    BackgroundMode backgroundMode_ = BackgroundMode::opaque;
    Point position_;
    Rect changed_{};  // box of everything drawn, client pixels; empty while nothing is
};

// The Canvas of a paint pass (the window's paint handler): it validates the window and,
// when the invalidation asked for it, first erases the invalid area with the window class
// background.
class PaintCanvas : public Canvas {
public:
    explicit PaintCanvas(Window& window);
};

} // namespace kv
