#include "platform/gui/Canvas.h"

#include "platform/gui/Window.h"
#include "platform/gui/detail/WindowImpl.h"

#include <QFont>
#include <QFontMetrics>
#include <QTextLayout>

#include <cstdlib>

namespace kv {

namespace {

QColor qcolor(Color c) { return QColor(c.red, c.green, c.blue); }

QString qtext(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QFont qfont(const Font& font) {
    QFont f(QString::fromStdString(font.face));
    // Grayscale antialiasing with the outlines fitted to the pixel grid: small labels stay
    // legible, and a glyph looks the same wherever it is drawn (no subpixel positions).
    f.setStyleStrategy(static_cast<QFont::StyleStrategy>(QFont::PreferAntialias | QFont::NoSubpixelAntialias));
    f.setHintingPreference(QFont::PreferFullHinting);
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

QPen qpen(const Pen& pen) {
    if (pen.null) return QPen(Qt::NoPen);
    if (pen.width > 1) return QPen(qcolor(pen.color), pen.width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    QPen q(qcolor(pen.color), 0);
    q.setCosmetic(true);
    return q;
}

QBrush qbrush(const Brush& brush) {
    return brush.hollow ? QBrush(Qt::NoBrush) : QBrush(qcolor(brush.color));
}

// The Qt objects of the drawing thread.
detail::QtObjects& qtObjects(detail::Surface& surface) { return surface.objects.forThisThread(); }

const QPen& qtPen(detail::Surface& surface, const Pen& pen) { return qtObjects(surface).pens.get(pen, qpen); }

detail::QtFont qtFont(const Font& f) {
    QFont font = qfont(f);
    QFontMetrics metrics(font);
    return {font, metrics.ascent(), metrics.height()};
}

// `text` laid out on one line as QPainter::drawText lays it out on `device`.
detail::QtText layOut(const detail::QtFont& font, std::string_view text, QPaintDevice* device) {
    const QString s = qtext(text);
    QTextLayout layout(s, font.font, device);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    return {layout.glyphRuns(), line.ascent(), QFontMetrics(font.font).horizontalAdvance(s)};
}

// The pixels of a one-pixel line from `a` towards `b`, b itself excluded (Bresenham).
template <class Plot>
void linePixels(Point a, Point b, Plot plot) {
    int dx = std::abs(b.x - a.x), dy = -std::abs(b.y - a.y);
    int sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1;
    int err = dx + dy;
    int x = a.x, y = a.y;
    while (x != b.x || y != b.y) {
        plot(x, y);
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
    detail::beginPainting(*surface_);
}

Canvas::Canvas(Window& window, PaintPass) : Canvas(window) {}

Canvas::~Canvas() {
    if (!surface_) return;
    surface_->lock.unlock();
    detail::requestShow(surface_, changed_);
}

PaintCanvas::PaintCanvas(Window& window) : Canvas(window, PaintPass{}) {
    detail::WindowImpl* impl = detail::implOf(window);
    if (!impl->invalid) return;
    if (impl->erase) fillRect(impl->invalidArea, Brush{impl->windowClass.background});
    impl->invalid = false;
    impl->erase = false;
}

// The changed area grows by the box, with a margin for wide pens and glyph overhangs.
void Canvas::touch(int left, int top, int right, int bottom) {
    constexpr int kMargin = 2;
    const int margin = kMargin + std::max(0, pen_.width);
    const Rect box{left - margin, top - margin, right + margin, bottom + margin};
    if (changed_.right <= changed_.left || changed_.bottom <= changed_.top) {
        changed_ = box;
        return;
    }
    changed_ = {std::min(changed_.left, box.left), std::min(changed_.top, box.top),
                std::max(changed_.right, box.right), std::max(changed_.bottom, box.bottom)};
}

void Canvas::drawLines(std::span<const Point> points) {
    if (!surface_ || pen_.null || points.size() < 2) return;
    int left = points[0].x, right = points[0].x, top = points[0].y, bottom = points[0].y;
    for (const Point& q : points) {
        left = std::min(left, q.x);
        right = std::max(right, q.x);
        top = std::min(top, q.y);
        bottom = std::max(bottom, q.y);
    }
    touch(left, top, right + 1, bottom + 1);
    if (pen_.width > 1) {
        QPainter& p = surface_->painter;
        p.setPen(qtPen(*surface_, pen_));
        for (size_t i = 1; i < points.size(); ++i)
            p.drawLine(points[i - 1].x, points[i - 1].y, points[i].x, points[i].y);
        return;
    }
    // One-pixel lines are set pixel by pixel, so the end-point rule holds exactly. They
    // go straight into the picture (an opaque pen on an RGB32 surface leaves nothing for
    // QPainter to blend), which is what keeps a panadapter trace of tens of thousands of
    // pixels cheap.
    QImage& image = surface_->image;
    if (image.format() != QImage::Format_RGB32) return;  // only a null surface differs
    uchar* const bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    const int scale = surface_->scale;
    const unsigned width = static_cast<unsigned>(image.width() / scale);
    const unsigned height = static_cast<unsigned>(image.height() / scale);
    const QRgb value = qRgb(pen_.color.red, pen_.color.green, pen_.color.blue);
    auto plot = [&](int x, int y) {
        if (static_cast<unsigned>(x) >= width || static_cast<unsigned>(y) >= height) return;
        // A client pixel is a block of scale x scale device pixels.
        for (int dy = 0; dy < scale; ++dy) {
            QRgb* row = reinterpret_cast<QRgb*>(bits + (y * scale + dy) * stride) + x * scale;
            for (int dx = 0; dx < scale; ++dx) row[dx] = value;
        }
    };
    for (size_t i = 1; i < points.size(); ++i) linePixels(points[i - 1], points[i], plot);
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
    touch(left, top, right, bottom);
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
void preparePainter(detail::Surface& surface, const Pen& pen, const Brush& brush) {
    surface.painter.setPen(qtPen(surface, pen));
    surface.painter.setBrush(qtObjects(surface).brushes.get(brush, qbrush));
}

// The box QPainter draws a shape on, for the box (left, top) .. (right, bottom), right and
// bottom excluded. On a surface of more device pixels than client pixels, a one-pixel
// outline is one client pixel wide (not one device pixel), centred half a pixel inside the
// box, so that it covers the same client pixels as at one device pixel per client pixel.
// At one device pixel per client pixel the integer box is drawn as it always was.
template <class Draw>
void drawShape(detail::Surface& surface, const Pen& pen, int left, int top, int right, int bottom, Draw draw) {
    const int shrink = pen.null ? 2 : 1;
    if (surface.scale > 1 && !pen.null && pen.width <= 1) {
        surface.painter.setPen(QPen(qcolor(pen.color), 1.0, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        draw(QRectF(left + 0.5, top + 0.5, right - left - 1, bottom - top - 1));
        return;
    }
    draw(QRect(left, top, right - left - shrink, bottom - top - shrink));
}

} // namespace

void Canvas::roundRect(int left, int top, int right, int bottom, int cornerWidth, int cornerHeight) {
    if (!surface_) return;
    if (right < left) std::swap(left, right);
    if (bottom < top) std::swap(top, bottom);
    if (right - left < 2 || bottom - top < 2) return;
    touch(left, top, right, bottom);
    QPainter& p = surface_->painter;
    preparePainter(*surface_, pen_, brush_);
    drawShape(*surface_, pen_, left, top, right, bottom, [&](const auto& box) {
        p.drawRoundedRect(box, cornerWidth / 2.0, cornerHeight / 2.0, Qt::AbsoluteSize);
    });
}

void Canvas::ellipse(int left, int top, int right, int bottom) {
    if (!surface_) return;
    if (right < left) std::swap(left, right);
    if (bottom < top) std::swap(top, bottom);
    if (right - left < 2 || bottom - top < 2) return;
    touch(left, top, right, bottom);
    QPainter& p = surface_->painter;
    preparePainter(*surface_, pen_, brush_);
    drawShape(*surface_, pen_, left, top, right, bottom, [&](const auto& box) { p.drawEllipse(box); });
}

void Canvas::fillRect(const Rect& r, const Brush& brush) {
    if (!surface_ || brush.hollow || r.right <= r.left || r.bottom <= r.top) return;
    touch(r.left, r.top, r.right, r.bottom);
    surface_->painter.fillRect(QRect(r.left, r.top, r.width(), r.height()), qcolor(brush.color));
}

void Canvas::setPixel(int x, int y, Color color) {
    if (!surface_) return;
    touch(x, y, x + 1, y + 1);
    surface_->painter.fillRect(QRect(x, y, 1, 1), qcolor(color));
}

Color Canvas::pixel(int x, int y) const {
    if (!surface_) return {};
    const int scale = surface_->scale;
    if (!surface_->image.valid(x * scale, y * scale)) return {};
    QRgb p = surface_->image.pixel(x * scale, y * scale);
    return rgb(qRed(p), qGreen(p), qBlue(p));
}

void Canvas::textOut(int x, int y, std::string_view text) {
    if (!surface_ || text.empty()) return;
    // Drawn from the glyphs of the text laid out once, as drawText would lay it out each
    // time; the baseline stays at the font's (rounded) ascent below y.
    detail::QtObjects& objects = qtObjects(*surface_);
    const detail::QtFont& font = objects.fonts.get(font_, qtFont);
    const detail::QtText& laidOut = objects.texts.get(
        detail::TextInFont{font_, text},
        [&](const detail::TextInFont& t) { return layOut(font, t.text, &surface_->image); });
    touch(x - font.height, y - font.height, x + laidOut.width + font.height, y + 2 * font.height);
    QPainter& p = surface_->painter;
    if (backgroundMode_ == BackgroundMode::opaque)
        p.fillRect(QRect(x, y, laidOut.width, font.height), qcolor(backgroundColor_));
    p.setPen(qtPen(*surface_, Pen{textColor_}));
    const QPointF origin(x, y + font.ascent - laidOut.baseline);
    for (const QGlyphRun& run : laidOut.glyphs) p.drawGlyphRun(origin, run);
}

Point Canvas::textExtent(std::string_view text) const {
    QFontMetrics metrics(qfont(font_));
    return {metrics.horizontalAdvance(qtext(text)), metrics.height()};
}

int Canvas::dpiY() const { return surface_ ? surface_->dpiY : 96; }

Rect Canvas::bounds() const {
    if (!surface_) return {};
    return {0, 0, surface_->image.width() / surface_->scale, surface_->image.height() / surface_->scale};
}

int fontHeightForPoints(int points, int dpiY) { return -mulDiv(points, dpiY, 72); }

} // namespace kv
