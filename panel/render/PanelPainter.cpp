#include "panel/render/PanelPainter.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "panel/StatusText.h"
#include "panel/render/PanelDrawing.h"
#include "platform/gui/Window.h"
#include "platform/core/RelaxedAccess.h"

namespace kv {

using namespace render;

namespace {

constexpr Brush kLampBrush{rgb(220, 60, 0)};
constexpr Color kReadoutColor = rgb(230, 230, 230);
constexpr Color kReadoutBelowBandColor = rgb(220, 220, 200);  // while the centre is 0
constexpr Pen kGlyphOutlinePen{rgb(210, 210, 210)};            // step glyphs and markers
constexpr Pen kGlyphSignPen{rgb(250, 250, 250)};
constexpr Color kAntenna1Color = rgb(0, 0, 205);
constexpr Color kAntenna2Color = rgb(205, 0, 0);
// The division by the size of an int32_t gives the number of entries only while gridX is an array
// of 32-bit values.
constexpr int kGridXEntries = sizeof(FrontPanel::gridX) / sizeof(int32_t);

// The scale labels under the panadapter and the filter box: 8 points up to a panel of
// 600 pixels' height, growing with it to 11 points (a maximised window on 1080 lines).
constexpr int kScaleLabelPt = 8;
int scaleLabelPoints(const PanelLayout& layout) {
    return grownPoints(kScaleLabelPt, layout.panelRect.bottom - layout.panelRect.top, 600, 11);
}

// Top of the panadapter's dB scale for each IF gain step.
int spectrumScaleOffsetDb(int ifGain) {
    // The value belongs to the topmost tick, which drawDbScale leaves without a label. Steps
    // outside 1 to 3 share the default of 10.
    switch (ifGain) {
    case 1: return 0;
    case 2:
    case 3: return -20;
    default: return 10;
    }
}

bool auxIqShown(const ReceiverState& s) { return s.auxIqXY || s.auxIqTime; }

// A tick of the frequency and bandwidth scales: white from (x, top) down by `length`,
// with a black line one pixel to the right starting a pixel lower.
void scaleTick(Canvas& canvas, int x, int top, int length) {
    canvas.selectPen(stock::whitePen);
    line(canvas, x, top, x, top + length);
    canvas.selectPen(stock::blackPen);
    line(canvas, x + 1, top + 1, x + 1, top + 1 + length);
}

// The ridge along the top of a scale: white at `top`, black one pixel below.
void scaleRidge(Canvas& canvas, int left, int right, int top) {
    canvas.selectPen(stock::whitePen);
    line(canvas, left, top, right, top);
    canvas.selectPen(stock::blackPen);
    line(canvas, left, top + 1, right, top + 1);
}

// Geometry shared by the mode and push-button columns.
struct ColumnRows {
    int rowHeight;  // h
    int faceLeft;   // x0
    int faceRight;  // x1
    int halfFace;   // e: half the height of a face
    // Row 0 is the lowest. With a row height of 40 its centre lies 40 pixels above the bottom and
    // row 1 lies 80 above.
    int centerY(const Rect& r, int row) const { return r.bottom - rowHeight - row * rowHeight; }
};

// Dividing by count + 1 leaves half a row free below the lowest face and above the highest. A
// column 240 high with 5 rows gets a row height of 40 and a half face of 17, so faces 34 high
// stand 6 pixels apart. `count` must not be -1.
ColumnRows columnRows(const Rect& r, int count) {
    ColumnRows rows{};
    rows.rowHeight = (r.bottom - r.top) / (count + 1);
    const int inset = (r.right - r.left) / 6;
    rows.faceLeft = r.left + inset;
    rows.faceRight = r.right - inset;
    rows.halfFace = 4 * rows.rowHeight / 9;
    return rows;
}

// The rounded frame of a column and its button faces.
void drawColumnFrame(Canvas& canvas, const Rect& r) {
    canvas.selectPen(stock::whitePen);
    canvas.selectBrush(kFrameBrush);
    canvas.roundRect(r.left, r.top, r.right, r.bottom, 10, 10);
}

// Leaves the face brush selected; drawModeColumn relies on that to fill the unlit lamp right after
// this call.
void drawFace(Canvas& canvas, const Pen& bevel, const ColumnRows& rows, int y) {
    canvas.selectPen(bevel);
    canvas.selectBrush(kFaceBrush);
    canvas.roundRect(rows.faceLeft, y - rows.halfFace, rows.faceRight, y + rows.halfFace, 10, 10);
}

// The up and down step glyphs of a push button centred at row height y.
void drawStepGlyphs(Canvas& canvas, const ColumnRows& rows, int y) {
    const int ax = (7 * rows.faceLeft + rows.faceRight) / 8;
    // All glyph sizes are multiples of s, so the glyphs scale with the row. A half face of 17
    // gives s = 2 and triangles 8 pixels high and 8 wide. A half face below 6 gives s = 0, and
    // both triangles shrink to a point.
    const int s = rows.halfFace / 6;
    const int t = y - rows.rowHeight / 2 + 1 + s;  // apex of the up triangle
    const int b = y - s - 1 + rows.halfFace;        // apex of the down triangle
    canvas.selectPen(kGlyphOutlinePen);
    // The first point is repeated at the end because a polyline does not close itself.
    const Point up[] = {{ax, t}, {ax - 2 * s, t + 4 * s}, {ax + 2 * s, t + 4 * s}, {ax, t}};
    const Point down[] = {{ax, b}, {ax - 2 * s, b - 4 * s}, {ax + 2 * s, b - 4 * s}, {ax, b}};
    canvas.polyline(up);
    canvas.polyline(down);
    canvas.selectPen(kGlyphSignPen);
    line(canvas, ax - s + 1, t + 11 * s / 4, ax + s, t + 11 * s / 4);
    line(canvas, ax, t + 2 * s, ax, t + 15 * s / 4);
    line(canvas, ax - s + 1, b - 11 * s / 4, ax + s, b - 11 * s / 4);
}

// The axis span as drawFreqAxis takes it: negative for the two-sided I/Q stereo axis.
int freqAxisSpanKHz(const FrontPanel& panel) {
    const int32_t rate = panel.receiver.state().sampleRate;
    return relaxedLoad(panel.inputMode) == 0 ? -(rate / 1000) : rate / 2000;
}

// The length stops at the terminator or after `bytes` characters, so a name that fills its whole
// array without a terminator is not read past its end.
std::string_view fixedText(const char* text, size_t bytes) { return {text, strnlen(text, bytes)}; }

} // namespace

PanelPainter::PanelPainter(FrontPanel& panel) : panel_(panel) {
    // The callback holds `this`, so the destructor has to clear it before the painter is gone. The
    // panel must therefore outlive its painter. Of two painters on one panel, the one constructed
    // last receives the refreshes.
    panel_.readoutPainter = [this] { drawReadout(panel_.layout().readoutRect); };
}

PanelPainter::~PanelPainter() { panel_.readoutPainter = nullptr; }

void PanelPainter::paintPanel() {
    if (!panel_.window) return;
    Window& window = *panel_.window;

    // The live displays work from these copies until the next paint.
    const int32_t rate = panel_.receiver.state().sampleRate;
    const int32_t inputMode = panel_.receiver.state().inputMode;
    relaxedStore(panel_.bandwidthHz, panel_.receiver.state().bandwidthHz);
    relaxedStore(panel_.inputMode, inputMode);
    relaxedStore(panel_.displaySpanHz, inputMode == 0 ? rate : rate / 2);

    // The oscillator goes to the receiver link, which reaches other threads: it is sent
    // before the pass takes the surface, never while the surface is held.
    panel_.tune();
    PaintCanvas canvas(window);
    panel_.setLayout(window.clientRect());
    const PanelLayout layout = panel_.layout();
    canvas.fillRect(layout.panelRect, stock::grayBrush);

    drawDbScale(canvas, layout.spectrumScaleRect, 11,
                spectrumScaleOffsetDb(panel_.receiver.state().ifGain));
    drawFreqAxis(layout.freqAxisRect, freqAxisSpanKHz(panel_));
    panel_.DesignFilterMask();
    drawModeColumns();
    drawDbScale(canvas, layout.filterScaleRect, 10, 0);
    drawBandwidthScale(layout.bandwidthScaleRect, relaxedLoad(panel_.bandwidthHz) / 1000);
    drawDial(layout.dialRect, relaxedLoad(panel_.filter.tunedHz) / 100);
    drawTextButton(layout.fButtonRect, "F");
    drawTextButton(layout.rButtonRect, "R");
    paintReadout(layout.readoutRect);
    if (auxIqShown(panel_.receiver.state())) canvas.fillRect(layout.dialRect, stock::blackBrush);

    const std::string status = statusText.get();
    if (!status.empty()) {
        canvas.selectFont(arialPoints(canvas, 8));
        canvas.setBackgroundMode(BackgroundMode::transparent);
        canvas.setTextColor(kWhite);
        canvas.textOut(layout.panelRect.left + 40, layout.panelRect.top + 3, status);
    }

    panel_.updateLabels();
    drawButtonColumns();
    drawVolumeSlider(layout.volumeRect, panel_.receiver.state().volume);
    drawAntennaIndicator();
    relaxedStore(panel_.painted, 1);
}

// The invalidated rectangle comes from the layout as it stood before this call, since paintPanel
// works out the new one only afterwards.
void PanelPainter::repaintNow() {
    if (!panel_.window) return;
    panel_.window->invalidate(panel_.layout().panelRect, true);
    paintPanel();
}

void PanelPainter::drawDbScale(Canvas& canvas, const Rect& r, int divisions, int offsetDb) {
    canvas.selectPen(stock::whitePen);
    line(canvas, r.right - 1, r.top, r.right - 1, r.bottom);
    canvas.selectFont(arialPoints(canvas, 8));
    canvas.setBackgroundMode(BackgroundMode::transparent);

    // Spacing in thousandths of a pixel. The height less one puts the last tick inside the
    // rectangle: 221 pixels with 11 divisions give 20000, that is 20 pixels each, and the twelfth
    // tick falls on the bottom row. A rectangle without height gives no positive step, and the
    // loop, which would otherwise not end, is skipped.
    const int step = divisions > 0 ? (r.bottom - r.top - 1) * 1000 / divisions : 0;
    int k = 0;
    for (int f = r.top * 1000; step > 0 && f < r.bottom * 1000; f += step, ++k) {
        const int y = f / 1000;
        const int value = offsetDb - 10 * k;  // dB at this tick
        // Labels sit on every second tick, where `relative` is 0, -20, -40 and so on. With more
        // than 10 divisions the text is the value itself: an offset of 0 gives -10, -30, -50. With
        // 10 or fewer it is `relative`, so the filter scale reads 0, -20, -40 from its second tick
        // down.
        const int relative = value + 10;
        if (relative >= -149 && relative <= 0) {
            const NumberText text = numberText(divisions > 10 ? value : relative);
            if (text.view() == "0")
                shadowedText(canvas, r.right - 16, y - 9, text.view(), kWhite);
            else if (relative % 20 == 0)
                shadowedText(canvas, r.right - 28, y - 9, text.view(), kWhite);
        }
        canvas.selectPen(stock::whitePen);
        line(canvas, r.right - 6, y, r.right - 1, y);
        canvas.selectPen(stock::blackPen);
        line(canvas, r.right - 6, y + 1, r.right - 1, y + 1);
    }
    canvas.setTextColor(kWhite);
    canvas.textOut(0, r.top - 12, "[dBr]");
}

void PanelPainter::drawFreqAxis(const Rect& r, int spanKHz) {
    if (!panel_.window) return;
    Canvas canvas(*panel_.window);
    const int L = r.left, T = r.top, R = r.right, B = r.bottom;
    canvas.fillRect({L, T + 20, R, B}, stock::grayBrush);
    canvas.fillRect({L, T, R + 2, T + 20}, stock::grayBrush);
    scaleRidge(canvas, L, R, T);
    const PanelLayout layout = panel_.layout();
    const int pt = scaleLabelPoints(layout);
    auto grown = [pt](int pixels) { return grownPixels(pixels, pt, kScaleLabelPt); };
    canvas.selectFont(arialPoints(canvas, pt));
    canvas.setBackgroundMode(BackgroundMode::transparent);
    canvas.setTextColor(kWhite);
    canvas.textOut((9 * R + 9 * L) / 10 + 8, T + 20, "Freq.[kHz]");
    const Rect volume = layout.volumeRect;
    canvas.textOut((volume.left + volume.right) / 2 - grown(8), volume.bottom + 2, "Vol.");

    int ticks = 0;
    if (spanKHz != 0) {
        const int64_t pitch = (static_cast<int64_t>(R - L) * 1000 - 1000) / std::abs(spanKHz);
        const int64_t rate = panel_.receiver.state().sampleRate;
        const int64_t center = relaxedLoad(panel_.filter.centerHz);
        // First frequency of the axis in Hz; `flag` marks the two-sided axis around 0 Hz,
        // which starts one kHz early.
        int64_t start = 0;
        int flag = 0;
        if (center != 0)
            start = spanKHz < 0 ? center - rate / 2 + 1000 : center + spanKHz * 500 - rate / 4 + 1000;
        else if (spanKHz < 0) {
            start = -rate / 2;
            flag = 1;
        } else {
            start = -rate / 4 + spanKHz * 500 + 1000;
        }
        int64_t kHz = start / 1000;
        int64_t remainder = start % 1000;
        // A start below 0 Hz off the whole kHz counts from the kHz below it, so that each
        // label sits at its own frequency (a truncating division would put it 1 kHz off).
        if (flag == 0 && remainder < 0) {
            remainder += 1000;
            kHz -= 1;
        }
        const int64_t offset = (remainder - flag * 1000) * pitch;  // pixels x 1000000
        int64_t value = kHz + flag;
        const Color labelColor = center == 0 ? kYellow : kWhite;
        for (int64_t a = int64_t{L} * 1000; pitch > 0 && a < int64_t{R} * 1000; a += pitch) {
            if (!(offset / 1000 + int64_t{L} * 1000 < a && a / 1000 < R)) continue;
            const int x = static_cast<int>(a / 1000 - offset / 1000000);
            const bool major = value % 5 == 0;
            scaleTick(canvas, x, T, major ? 10 : 5);
            if (major && x + grown(24) < R && L < x - grown(14)) {
                const NumberText text = numberText(value);
                canvas.setTextColor(kBlack);
                canvas.textOut(x - grown(13) + 1, T + 9, text.view());
                canvas.setTextColor(labelColor);
                canvas.textOut(x - grown(13), T + 8, text.view());
            }
            // The list keeps its last entry for the end mark.
            if (ticks < kGridXEntries - 1) relaxedStore(panel_.gridX[ticks++], x);
            ++value;
        }
    }
    relaxedStore(panel_.gridX[ticks], -1);
}

void PanelPainter::drawBandwidthScale(const Rect& r, int kHz) {
    if (!panel_.window) return;
    Canvas canvas(*panel_.window);
    const int L = r.left, T = r.top, R = r.right;
    canvas.fillRect(r, stock::grayBrush);
    canvas.selectPen(stock::blackPen);
    line(canvas, L, T + 1, R, T + 1);
    canvas.selectPen(stock::whitePen);
    line(canvas, L, T, R, T);
    canvas.selectFont(arialPoints(canvas, scaleLabelPoints(panel_.layout())));
    canvas.setBackgroundMode(BackgroundMode::transparent);
    canvas.setTextColor(kWhite);
    canvas.textOut((L + R) / 2 + 8, T + 20, "Freq.[kHz]");
    if (kHz == 0) return;

    const int pitch = ((R - L) * 1000 - 1000) / std::abs(kHz);  // pixels per kHz x 1000
    int value = kHz < 0 ? kHz / 2 : 0;
    for (int a = L * 1000; pitch > 0 && a < R * 1000; a += pitch, ++value) {
        const int x = a / 1000;
        const bool major = value % 5 == 0;
        scaleTick(canvas, x, T, major ? 10 : 5);
        if (major && x + 10 < R) {
            const NumberText text = numberText(value);
            canvas.setTextColor(kBlack);
            canvas.textOut(x + 1, T + 11, text.view());
            canvas.setTextColor(kWhite);
            canvas.textOut(x, T + 10, text.view());
        }
    }
}

void PanelPainter::drawModeColumn(const Rect& r, const char (*names)[kModeNameBytes],
                                  int selected, int count) {
    if (!panel_.window) return;
    Canvas canvas(*panel_.window);
    drawColumnFrame(canvas, r);
    const ColumnRows rows = columnRows(r, count);
    const int lamp = rows.rowHeight / 5;  // lamp radius
    const int fontPt = rows.halfFace * 9 / 16;
    // Kept for drawTextButton. Each call overwrites it, so after drawModeColumns the value is that
    // of the second column.
    relaxedStore(panel_.labelFontPt, fontPt);
    canvas.selectFont(arialPoints(canvas, fontPt));
    canvas.setBackgroundMode(BackgroundMode::transparent);
    canvas.setTextColor(kButtonTextColor);
    for (int i = 0; i < count; ++i) {
        const int y = rows.centerY(r, i);
        drawFace(canvas, panel_.penBevel, rows, y);
        const int lampLeft = rows.faceLeft + 3 * lamp / 4;
        // Unlit lamp, filled with the face brush that drawFace selected. The lit one is painted
        // over it, and the next row's drawFace brings the face brush back.
        canvas.ellipse(lampLeft, y - lamp, lampLeft + 2 * lamp, y + lamp);
        if (i == selected) {
            canvas.selectBrush(kLampBrush);
            canvas.ellipse(lampLeft, y - lamp, lampLeft + 2 * lamp, y + lamp);
        }
        canvas.textOut(rows.faceLeft + 3 * lamp, y - rows.halfFace / 2,
                       fixedText(names[i], kModeNameBytes));
    }
}

void PanelPainter::drawButtonColumn(const Rect& r, const char* const* labels, int count) {
    if (!panel_.window) return;
    Canvas canvas(*panel_.window);
    drawColumnFrame(canvas, r);
    const ColumnRows rows = columnRows(r, count);
    canvas.selectFont(arialPoints(canvas, rows.halfFace * 9 / 16));
    canvas.setBackgroundMode(BackgroundMode::transparent);
    canvas.setTextColor(kButtonTextColor);
    for (int i = 0; i < count; ++i) {
        const int y = rows.centerY(r, i);
        drawFace(canvas, panel_.penBevel, rows, y);
        // The text starts about half a row height in from the face's left edge, to the right of
        // the step glyphs.
        canvas.textOut(rows.faceLeft + 1 + 2 * (rows.rowHeight / 4), y - rows.halfFace / 2,
                       fixedText(labels[i], kLabelBytes));
        drawStepGlyphs(canvas, rows, y);
    }
}

void PanelPainter::drawModeColumns() {
    const PanelLayout layout = panel_.layout();
    const int mode = panel_.receiver.state().mode;
    drawModeColumn(layout.modeColumn1, panel_.modeNames, mode, 5);
    drawModeColumn(layout.modeColumn2, panel_.modeNames + 5, mode - 5, 5);
}

void PanelPainter::drawButtonColumns() {
    const PanelLayout layout = panel_.layout();
    // The order runs from the bottom row up, so the attenuator and the output button are the
    // lowest.
    const char* const column1[] = {panel_.attenuatorLabel, panel_.ifGainLabel, panel_.antennaLabel};
    const char* const column2[] = {panel_.outputLabel, panel_.tuningStepLabel, panel_.iqBalanceLabel};
    drawButtonColumn(layout.buttonColumn1, column1, 3);
    drawButtonColumn(layout.buttonColumn2, column2, 3);
}

void PanelPainter::drawDial(const Rect& r, double angleRad) {
    if (!panel_.window || auxIqShown(panel_.receiver.state())) return;
    Canvas canvas(*panel_.window);
    const int h = r.bottom - r.top;
    canvas.selectPen(panel_.penBevel);
    canvas.selectBrush(kFaceBrush);
    canvas.ellipse(r.left, r.top, r.right, r.bottom);
    canvas.ellipse(r.left + h / 20, r.top + h / 20, r.right - h / 20, r.bottom - h / 20);
    // The knob turns with the angle at a quarter of the height from the centre.
    const int cx = static_cast<int>((r.left + r.right) / 2 + std::cos(angleRad) * h / 4);
    const int cy = static_cast<int>((r.top + r.bottom) / 2 + std::sin(angleRad) * h / 4);
    const int knob = (h / 4) / 2;
    canvas.ellipse(cx - knob, cy - knob, cx + knob, cy + knob);
}

void PanelPainter::drawReadout(const Rect& r) {
    // The tuning rule runs with every read-out refresh, drawn or not, and before the
    // read-out takes the surface; before the first paint there is no layout to draw into.
    panel_.tune();
    paintReadout(r);
}

void PanelPainter::paintReadout(const Rect& r) {
    if (!panel_.window || r.right <= r.left || r.bottom <= r.top) return;
    Canvas canvas(*panel_.window);
    const int L = r.left, T = r.top, R = r.right, B = r.bottom;
    canvas.selectPen(panel_.penBevel);
    canvas.selectBrush(kFaceBrush);
    canvas.roundRect(L, T, R, B, 10, 10);

    const int fontPt = (B - T) * 13 / 30;
    canvas.selectFont(arialPoints(canvas, fontPt));
    canvas.setBackgroundMode(BackgroundMode::transparent);
    canvas.setTextColor(relaxedLoad(panel_.filter.centerHz) == 0 ? kReadoutBelowBandColor
                                                                 : kReadoutColor);

    // Digits right to left, a group mark after every third (also ahead of the leading
    // group, so 500000 reads .500.000).
    const int g = (R - L) / 9;  // digit pitch
    int x = static_cast<int>(R - g * 1.07);
    const int y = T + (B - T) / 8;
    int value = relaxedLoad(panel_.filter.tunedHz);
    if (value <= 0) {
        canvas.textOut(x, y, "0");
    } else {
        // At most eight digits are drawn, lowest first, so anything from 100 MHz up would lose its
        // leading digits. 14250000 comes out as 14.250.000.
        for (int digits = 1; value > 0 && digits <= 8; ++digits, value /= 10) {
            const char digit = static_cast<char>('0' + value % 10);
            canvas.textOut(x, y, std::string_view(&digit, 1));
            x -= g;
            if (digits % 3 == 0) {
                canvas.textOut(x + g / 2, y, ".");
                x -= g / 3;
            }
        }
    }

    // A + marker above and a - marker below each digit position.
    const int a = fontPt / 10;
    const int c = 3 * a;
    const int y1 = T + fontPt / 8;
    const int y2 = B - fontPt / 6 - 1;
    // Runs in step with the digits: each marker moves one digit pitch left, and the fourth and
    // seventh also skip the third of a pitch that a group mark takes. With g = 30 and R = 270 the
    // first marker is centred at 247, ten pixels right of where the first digit starts. All eight
    // are drawn however many digits are shown.
    int w = g / 3 + R - g / 10;
    for (int marker = 1; marker <= 8; ++marker) {
        w -= marker == 4 || marker == 7 ? g + g / 3 : g;
        canvas.selectPen(kGlyphOutlinePen);
        canvas.roundRect(w - c + 1, y1 - a + 1, w + c, y1 + c, 2, 2);
        canvas.roundRect(w - c + 1, y2 - c + 1, w + c, y2 + a, 2, 2);
        canvas.selectPen(kGlyphSignPen);
        line(canvas, w, y1, w, y1 + 2 * a + 1);
        line(canvas, w - a, y1 + a, w + a + 1, y1 + a);
        line(canvas, w - a, y2 - a, w + a + 1, y2 - a);
    }

    // The axis labels depend on the centre frequency, so the axis is redrawn with each read-out.
    drawFreqAxis(panel_.layout().freqAxisRect, freqAxisSpanKHz(panel_));
}

void PanelPainter::drawTextButton(const Rect& r, std::string_view text) {
    if (!panel_.window) return;
    Canvas canvas(*panel_.window);
    canvas.selectPen(stock::whitePen);
    canvas.selectBrush(kFaceBrush);
    canvas.roundRect(r.left, r.top, r.right, r.bottom, 10, 10);
    // The label in the mode buttons' size while it fits the button; a larger panel's
    // labels outgrow the narrow "F" and "R" buttons, whose label then keeps to the
    // largest size that stays inside.
    int fontPt = relaxedLoad(panel_.labelFontPt);
    for (; fontPt > 1; --fontPt) {
        canvas.selectFont(arialPoints(canvas, fontPt));
        const Point extent = canvas.textExtent(text);
        const int x = (r.left + r.right) / 2 - fontPt / 2, y = (r.top + r.bottom) / 2 - fontPt / 2;
        if (x > r.left + 1 && x + extent.x <= r.right - 3 && y + extent.y <= r.bottom + 2) break;
    }
    canvas.selectFont(arialPoints(canvas, fontPt));
    canvas.setBackgroundMode(BackgroundMode::transparent);
    canvas.setTextColor(kButtonTextColor);
    canvas.textOut((r.left + r.right) / 2 - fontPt / 2, (r.top + r.bottom) / 2 - fontPt / 2, text);
}

void PanelPainter::drawVolumeSlider(const Rect& r, double volume) {
    if (!panel_.window) return;
    Canvas canvas(*panel_.window);
    canvas.fillRect(r, stock::grayBrush);
    canvas.selectPen(stock::whitePen);
    canvas.selectBrush(kFrameBrush);
    canvas.roundRect(r.left + 4, r.top, r.right - 4, r.bottom, 10, 10);
    // Height of the thumb above the bottom. The 7 pixels taken off keep its 6 pixels inside the
    // track: 107 pixels give 50 at volume 0.5 and 100 at 1, with the thumb's top one pixel below
    // the track's. The limits keep the conversion to int defined for huge or not-a-number volumes.
    const int k = truncClamped((r.bottom - r.top - 7) * volume, -(1 << 16), 1 << 16);
    canvas.selectPen(panel_.penBevel);
    canvas.selectBrush(kFaceBrush);
    canvas.roundRect(r.left, r.bottom - k - 6, r.right, r.bottom - k, 2, 2);
}

void PanelPainter::drawAntennaIndicator() {
    if (!panel_.window) return;
    const int antenna = panel_.receiver.state().antenna;
    relaxedStore(panel_.antennaShown, antenna);
    const Rect panel = panel_.layout().panelRect;
    const Color color = antenna == 1 ? kAntenna2Color : kAntenna1Color;
    Canvas canvas(*panel_.window);
    canvas.selectPen(Pen{color});
    canvas.selectBrush(Brush{color});
    canvas.ellipse(panel.right - 40, panel.top + 2, panel.right - 30, panel.top + 12);
}

} // namespace kv
