#include "platform/gui/Canvas.h"

#include "platform/gui/Window.h"
#include "platform/gui/detail/WindowImpl.h"

#include <QFont>
#include <QFontMetrics>
#include <QPolygon>

#include <cstdlib>
#include <vector>

namespace kv {

namespace {

QColor qcolor(Color c) { return QColor(c.red, c.green, c.blue); }

QString qtext(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QFont qfont(const Font& font) {
    QFont f(QString::fromStdString(font.face));
    f.setStyleStrategy(QFont::NoAntialias);
    f.setWeight(static_cast<QFont::Weight>(std::clamp(font.weight == 0 ? 400 : font.weight, 1, 1000)));
    f.setItalic(font.italic);
    int height = font.height == 0 ? -16 : font.height;
    if (height < 0) {
        f.setPixelSize(-height);
    } else {
        // A positive height is the whole cell; scale the em size down to fit it.
        f.setPixelSize(height);
        int cell = QFontMetrics(f).height();
        if (cell > 0) f.setPixelSize(std::max(1, height * height / cell));
    }
    return f;
}

// The pixels of a one-pixel line from `a` towards `b`, b itself excluded (Bresenham).
void linePixels(Point a, Point b, std::vector<QPoint>& out) {
    int dx = std::abs(b.x - a.x), dy = -std::abs(b.y - a.y);
    int sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1;
    int err = dx + dy;
    int x = a.x, y = a.y;
    while (x != b.x || y != b.y) {
        out.emplace_back(x, y);
        int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

} // namespace

Canvas::Canvas(Window& window) : window_(&window) {
    detail::WindowImpl* impl = detail::implOf(window);
    surface_ = impl->surface;
    if (!surface_) return;
    surface_->lock.lock();
    if (surface_->depth++ == 0) {
        surface_->painter.begin(&surface_->image);
        surface_->painter.setRenderHint(QPainter::Antialiasing, false);
        surface_->painter.setRenderHint(QPainter::TextAntialiasing, false);
    }
}

Canvas::Canvas(Window& window, PaintPass) : Canvas(window) {}

Canvas::~Canvas() {
    if (!surface_) return;
    if (--surface_->depth == 0) surface_->painter.end();
    surface_->lock.unlock();
    detail::requestShow(surface_);
}

PaintCanvas::PaintCanvas(Window& window) : Canvas(window, PaintPass{}) {
    detail::WindowImpl* impl = detail::implOf(window);
    if (!impl->invalid) return;
    if (impl->erase) fillRect(impl->invalidArea, Brush{impl->windowClass.background});
    impl->invalid = false;
    impl->erase = false;
}

void Canvas::drawLines(std::span<const Point> points) {
    if (!surface_ || pen_.null || points.size() < 2) return;
    QPainter& p = surface_->painter;
    if (pen_.width > 1) {
        p.setPen(QPen(qcolor(pen_.color), pen_.width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        for (size_t i = 1; i < points.size(); ++i)
            p.drawLine(points[i - 1].x, points[i - 1].y, points[i].x, points[i].y);
        return;
    }
    // One-pixel lines are set pixel by pixel, so the end-point rule holds exactly; the
    // buffer is kept per thread, so a frame's polyline allocates nothing.
    thread_local std::vector<QPoint> pixels;
    pixels.clear();
    for (size_t i = 1; i < points.size(); ++i) linePixels(points[i - 1], points[i], pixels);
    if (pixels.empty()) return;
    QPen pen(qcolor(pen_.color), 0);
    pen.setCosmetic(true);
    p.setPen(pen);
    p.drawPoints(pixels.data(), static_cast<int>(pixels.size()));
}

void Canvas::lineTo(int x, int y) {
    const Point segment[] = {position_, {x, y}};
    drawLines(segment);
    position_ = {x, y};
}

void Canvas::polyline(std::span<const Point> points) { drawLines(points); }

void Canvas::rectangle(int left, int top, int right, int bottom) {
    if (!surface_) return;
    if (right < left) std::swap(left, right);
    if (bottom < top) std::swap(top, bottom);
    QPainter& p = surface_->painter;
    if (pen_.null) {
        if (!brush_.hollow && right - left > 1 && bottom - top > 1)
            p.fillRect(QRect(left, top, right - left - 1, bottom - top - 1), qcolor(brush_.color));
        return;
    }
    int w = std::max(1, pen_.width);
    if (!brush_.hollow && right - left > 2 * w && bottom - top > 2 * w)
        p.fillRect(QRect(left + w, top + w, right - left - 2 * w, bottom - top - 2 * w), qcolor(brush_.color));
    QColor c = qcolor(pen_.color);
    int width = right - left, height = bottom - top;
    if (width <= 0 || height <= 0) return;
    p.fillRect(QRect(left, top, width, std::min(w, height)), c);
    p.fillRect(QRect(left, std::max(top, bottom - w), width, std::min(w, height)), c);
    p.fillRect(QRect(left, top, std::min(w, width), height), c);
    p.fillRect(QRect(std::max(left, right - w), top, std::min(w, width), height), c);
}

namespace {

// Pen and brush for the shapes that QPainter draws itself. An aliased cosmetic outline of
// a shape on the box (x, y, w - 1, h - 1) covers exactly the columns x .. x + w - 1.
void preparePainter(QPainter& p, const Pen& pen, const Brush& brush) {
    if (pen.null) {
        p.setPen(Qt::NoPen);
    } else {
        QPen q(qcolor(pen.color), pen.width > 1 ? pen.width : 0);
        q.setCosmetic(pen.width <= 1);
        p.setPen(q);
    }
    if (brush.hollow) p.setBrush(Qt::NoBrush);
    else p.setBrush(qcolor(brush.color));
}

} // namespace

void Canvas::roundRect(int left, int top, int right, int bottom, int cornerWidth, int cornerHeight) {
    if (!surface_) return;
    if (right < left) std::swap(left, right);
    if (bottom < top) std::swap(top, bottom);
    if (right - left < 2 || bottom - top < 2) return;
    QPainter& p = surface_->painter;
    preparePainter(p, pen_, brush_);
    int shrink = pen_.null ? 2 : 1;
    QRect box(left, top, right - left - shrink, bottom - top - shrink);
    p.drawRoundedRect(box, cornerWidth / 2.0, cornerHeight / 2.0, Qt::AbsoluteSize);
}

void Canvas::ellipse(int left, int top, int right, int bottom) {
    if (!surface_) return;
    if (right < left) std::swap(left, right);
    if (bottom < top) std::swap(top, bottom);
    if (right - left < 2 || bottom - top < 2) return;
    QPainter& p = surface_->painter;
    preparePainter(p, pen_, brush_);
    int shrink = pen_.null ? 2 : 1;
    p.drawEllipse(QRect(left, top, right - left - shrink, bottom - top - shrink));
}

void Canvas::fillRect(const Rect& r, const Brush& brush) {
    if (!surface_ || brush.hollow || r.right <= r.left || r.bottom <= r.top) return;
    surface_->painter.fillRect(QRect(r.left, r.top, r.width(), r.height()), qcolor(brush.color));
}

void Canvas::setPixel(int x, int y, Color color) {
    if (!surface_) return;
    surface_->painter.fillRect(QRect(x, y, 1, 1), qcolor(color));
}

Color Canvas::pixel(int x, int y) const {
    if (!surface_ || !surface_->image.valid(x, y)) return {};
    QRgb p = surface_->image.pixel(x, y);
    return rgb(qRed(p), qGreen(p), qBlue(p));
}

void Canvas::textOut(int x, int y, std::string_view text) {
    if (!surface_ || text.empty()) return;
    QPainter& p = surface_->painter;
    QFont f = qfont(font_);
    QFontMetrics metrics(f);
    QString s = qtext(text);
    if (backgroundMode_ == BackgroundMode::opaque)
        p.fillRect(QRect(x, y, metrics.horizontalAdvance(s), metrics.height()), qcolor(backgroundColor_));
    p.setFont(f);
    p.setPen(qcolor(textColor_));
    p.drawText(x, y + metrics.ascent(), s);
}

Point Canvas::textExtent(std::string_view text) const {
    QFontMetrics metrics(qfont(font_));
    return {metrics.horizontalAdvance(qtext(text)), metrics.height()};
}

int Canvas::dpiY() const { return surface_ ? surface_->dpiY : 96; }

Rect Canvas::bounds() const {
    if (!surface_) return {};
    return {0, 0, surface_->image.width(), surface_->image.height()};
}

int fontHeightForPoints(int points, int dpiY) { return -mulDiv(points, dpiY, 72); }

} // namespace kv
