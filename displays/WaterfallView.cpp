/*
 * Turns spectrum feeds into a scrolling picture: block() computes bin magnitudes, waterfallRows()
 * reduces them to one value per pixel row, and each value becomes a coloured run at the sweep
 * position. repaint() must run before the drawing helpers, because it sets the rectangles, the
 * time span and the signed scale count they read. The sweep carries the column from one block to
 * the next. Menu choices repaint everything, while a zoom change redraws just the zoom bar and
 * colour bar and clears the picture.
 */
#include "displays/WaterfallView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "displays/ColourMaps.h"
#include "resources/Commands.h"

namespace kv {

namespace {

const AuxKind kWaterfallKind{FeedKind::Waterfall, "Waterfall", "Waterfall", "Waterfall",
                             &AuxWindowState::waterfall, {10, 10, 560, 460}};

// Maps an envelope sample (16-bit units) into the strip.
int stripY(double v, const Rect& strip) {
    const int hs = strip.bottom - strip.top;
    return aux::clampToInt(v * hs / 32768 + hs / 2 + strip.top, -100000, 100000);
}

} // namespace

// The sign carries the mode to the scale code: at 48000 samples per second, I/Q input gives -48
// and the other modes give 24.
int waterfallScaleCount(int inputMode, int sampleRate) {
    return inputMode != 0 ? sampleRate / 2000 : -(sampleRate / 1000);
}

std::vector<ScaleTick> waterfallScaleTicks(int t, int top, int bottom) {
    std::vector<ScaleTick> ticks;
    const int count = t < 0 ? -t : t;
    if (count == 0) return ticks;
    // Works in thousandths of a pixel so that rounding does not pile up over the ticks. The 1000
    // taken off keeps the last tick inside: 240 pixels and a count of 24 give a step of 9958, and
    // tick 24 ends 1.008 pixels below the top.
    const long long step = (static_cast<long long>(bottom - top) * 1000 - 1000) / count;
    if (step <= 0) return ticks;
    // An I/Q band starts at minus half its width, so -48 labels the ticks from -24 up.
    int i = t < 0 ? t / 2 : 0;
    for (long long y = bottom * 1000LL; y > top * 1000LL; y -= step, ++i)
        ticks.push_back({static_cast<int>(y / 1000), i, i % 5 == 0});
    return ticks;
}

int waterfallIntensity(double magnitude) {
    // Written as a negation so that NaN is caught together with zero and negative values, before
    // the logarithm.
    if (!(magnitude > 0)) return 0;
    return aux::clampToInt(30 * std::log10(magnitude), -100000, 100000);
}

void waterfallRows(const double* m, int bins, int rows, double z, double o, std::vector<double>& out) {
    out.assign(std::max(rows, 0), 0.0);
    if (rows <= 0 || bins <= 0) return;
    // Rows per bin at this zoom. With 2048 bins, 512 rows and zoom 1 it is 0.25, so row 10 covers
    // bin positions 39.5 to 43.5.
    const double d = static_cast<double>(rows) / bins * z;
    if (!(d > 0)) return;
    const int k0 = aux::clampToInt(bins * o, -bins, bins);
    for (int r = 0; r < rows; ++r) {
        int lo = aux::clampToInt(r / d - 0.5, -bins, bins) + k0;
        // The upper bound of one row is the same expression as the lower bound of the next, so
        // neighbouring rows neither skip nor share a bin.
        int hi = aux::clampToInt((r + 1) / d - 0.5, -bins, bins) + k0;
        lo = std::clamp(lo, 0, bins);
        hi = std::clamp(hi, 0, bins);
        double value = 0;
        // When zoomed in, a row can be narrower than a bin and takes that single bin. The min
        // keeps the index valid when both bounds were clamped to bins.
        if (lo == hi) value = m[std::min(lo, bins - 1)];
        else
            for (int k = lo; k < hi; ++k) value = std::max(value, m[k]);
        out[r] = value;
    }
}

// Sized for the full I/Q spectrum, because block() writes by index and the input mode can change
// between blocks.
WaterfallView::WaterfallView(AuxWindowState& state, FeedMailbox* feeds) : AuxView(kWaterfallKind, state, feeds) {
    magnitudes_.resize(kFftSize);
}

WaterfallView::~WaterfallView() { destroy(); }

void WaterfallView::buildState() {
    Menu* m = menu();
    timeSpan_.emplace(timeSpanGroup(m, state_.waterfallTimeSpanSec));
    colour_.emplace(colourGroup(m, state_.waterfallColour));
}

void WaterfallView::command(int id) {
    if ((timeSpan_ && timeSpan_->choose(id)) || (colour_ && colour_->choose(id))) repaintNow();
}

void WaterfallView::block(Canvas& canvas, int32_t, const std::vector<uint8_t>& data) {
    if (data.size() < sizeof(SpectrumFeed)) return;
    const auto* feed = reinterpret_cast<const SpectrumFeed*>(data.data());
    const bool iq = receiverState().inputMode == 0;
    const int bins = iq ? kFftSize : kFftSize / 2;
    for (int k = 0; k < bins; ++k) {
        const ComplexD x = feed->bins[k];
        // I/Q spectra are rotated by half so that frequency rises with the index: bin 0 moves to
        // 2048, the middle, and bin 4095 to 2047 just below it.
        const int at = iq ? (k < kFftSize / 2 ? k + kFftSize / 2 : k - kFftSize / 2) : k;
        magnitudes_[at] = std::sqrt(x.re * x.re + x.im * x.im);
    }
    const double advance = aux::sweepAdvance(plot_, receiverState().sampleRate, n_);
    const int h = plot_.bottom - plot_.top;

    sweep_.restartIfOutside(plot_);
    const int c = static_cast<int>(sweep_.x);
    const int p = sweep_.p;
    // Nothing is drawn until the sweep reaches another whole pixel; blocks that fall within the
    // same column are left out of the picture.
    if (c != p) {
        // Starts at p + 1, where the previous drawn block put its pale yellow cursor line, so
        // clearing ahead also removes that line.
        canvas.fillRect({p + 1, plot_.top, std::min(c + 10, plot_.right), plot_.bottom}, stock::dkGrayBrush);
        canvas.fillRect({p + 1, strip_.top, std::min(c + 10, plot_.right), strip_.bottom}, stock::dkGrayBrush);

        // Rows: one horizontal run from p to c per row, in the colour of its intensity.
        waterfallRows(magnitudes_.data(), bins, h, zoom_.z, zoom_.o, rows_);
        const int map = state_.waterfallColour;
        for (int r = 0; r < h; ++r) {
            const int y = plot_.bottom - 1 - r;
            aux::line(canvas, Pen{waterfallColour(map, waterfallIntensity(rows_[r]))}, p, y, c + 1, y);
        }

        // The envelope of the block's input samples, one line per column.
        const Pen envelope{waterfallColour(map, 128)};
        const int ctr = strip_.top + (strip_.bottom - strip_.top) / 2;
        auto column = [&](int x, int from, int to) {
            // Both ends start at the centre, so the line touches it even if all samples of the
            // column lie on one side.
            int ylow = ctr, ytop = ctr;
            for (int i = std::max(from, 0); i < std::min(to, kExtremePairs); ++i) {
                ylow = std::max(ylow, stripY(feed->extremes[i].re, strip_));
                ytop = std::min(ytop, stripY(feed->extremes[i].im, strip_));
            }
            ytop = std::max(ytop, strip_.top);
            ylow = std::min(ylow, strip_.bottom);
            aux::line(canvas, envelope, x, ytop, x, ylow);
        };
        const int span = c - p;
        // Splits the extreme pairs over the new columns. A span of 3 gives pairs 0 to 9, 10 to 20
        // and 21 to 31.
        if (span <= 1) column(p, 0, kExtremePairs);
        else
            for (int j = 0; j < span; ++j) column(p + j, 32 * j / span, (32 * j + 32) / span);

        if (c < plot_.right - 5) {
            aux::verticalLine(canvas, aux::kPaleYellowPen, c + 1, plot_.top, plot_.bottom);
            aux::verticalLine(canvas, aux::kPaleYellowPen, c + 1, strip_.top, strip_.bottom);
        }
    }
    sweep_.p = c;
    // The fraction is kept in x: an advance of 0.4 from 80 gives 80.4, 80.8 and 81.2, so column 81
    // is reached on the third step.
    sweep_.x += advance;
}

void WaterfallView::repaint(Canvas& canvas) {
    t_ = waterfallScaleCount(receiverState().inputMode, receiverState().sampleRate);
    const Rect r = clientRect();
    client_ = r;
    const int w = r.right - r.left, v = r.bottom - r.top;
    canvas.fillRect(r, stock::grayBrush);
    n_ = state_.waterfallTimeSpanSec + 1;
    // A client area of 550 by 450 puts the plot at 80 to 544 across and 75 to 420 down, with the
    // envelope strip above it from 5 to 70.
    plot_ = {r.left + 80, r.top + v / 6, r.right - w / 80, r.bottom - 30};
    strip_ = {r.left + 80, r.top + 5, r.right - w / 80, r.top + v / 6 - 5};
    timeAxis_ = {plot_.left, plot_.bottom, plot_.right, r.bottom - 1};
    scale_ = {r.left, plot_.top, r.left + 40, plot_.bottom};
    zoomBar_ = {r.left + 43, plot_.top, r.left + 79, plot_.bottom};
    mouseArea_ = {r.left, plot_.top, r.left + 79, plot_.bottom};
    sweep_.x = plot_.left;
    sweep_.p = plot_.left;
    canvas.fillRect(plot_, stock::dkGrayBrush);
    canvas.fillRect(strip_, stock::dkGrayBrush);
    aux::drawTimeAxis(canvas, timeAxis_, n_, 5, 10);
    drawFrequencyScale(canvas);
    drawZoomBar(canvas);
    drawColourBar(canvas);
}

void WaterfallView::drawFrequencyScale(Canvas& canvas) {
    const Rect& s = scale_;
    aux::prepareScaleText(canvas, aux::scaleFont(canvas));
    char reference[32];
    std::snprintf(reference, sizeof reference, "%6.3f", receiverState().tuning.centerHz / 1000.0);
    canvas.textOut(s.left + 10, s.top - 50, reference);
    canvas.textOut(s.left + 10, s.top - 70, "Freq. ref.");
    canvas.textOut(s.left + 10, s.top - 30, "  [kHz]");
    canvas.fillRect({s.left, s.top, s.right, s.bottom + 10}, stock::grayBrush);
    aux::verticalLine(canvas, stock::whitePen, s.right - 1, s.top, s.bottom);
    for (const ScaleTick& tick : waterfallScaleTicks(t_, s.top, s.bottom)) {
        aux::line(canvas, stock::whitePen, s.right - (tick.labelled ? 11 : 6), tick.y, s.right - 1, tick.y);
        if (tick.labelled) canvas.textOut(s.right - 31, tick.y - 10, std::to_string(tick.kHz));
    }
}

void WaterfallView::drawZoomBar(Canvas& canvas) {
    if (zoom_.draw(canvas, client_, zoomBar_, aux::kGreyPen, aux::kCyanPen)) {
        const int h = plot_.bottom - plot_.top;
        const int f = zoomBar_.right;
        const int count = t_ < 0 ? -t_ : t_;
        aux::prepareScaleText(canvas, aux::scaleFont(canvas));
        if (count > 0) {
            int number = t_ <= 0 ? t_ / 2 : 0;
            const double step = static_cast<double>(h) / count;
            for (double a = 0; a <= h; a += step, ++number) {
                // The same zoom and offset mapping as waterfallRows(), applied to tick heights.
                // With h 400, zoom 2 and offset 0.25, a tick at height 150 moves to 100 above the
                // bottom.
                const double n = zoom_.z * (a - h * zoom_.o) + 0.5;
                if (!(n > 1 && n < h)) continue;
                const int y = static_cast<int>(plot_.bottom - n);
                aux::line(canvas, aux::kCyanPen, f - 7, y, f - 1, y);
                if (plot_.bottom - n > plot_.top + 20 && number % 5 == 0)
                    canvas.textOut(f - 26, y - 10, std::to_string(number));
            }
        }
    }
}

// Also wipes the plot and the strip, since columns drawn at the former zoom would not match the
// new scale.
void WaterfallView::drawColourBar(Canvas& canvas) {
    canvas.fillRect(strip_, stock::dkGrayBrush);
    canvas.fillRect(plot_, stock::dkGrayBrush);
    // Lies left of the plot, which begins 80 pixels into the client area, so the next block's
    // restartIfOutside() meets a position outside it.
    sweep_.x = 0;
    const int h = plot_.bottom - plot_.top;
    const int map = state_.waterfallColour;
    // Scales the height to intensities 0 to 255: with h 345, the topmost line has i 344 and gives
    // 255.
    for (int i = 0; i < h; ++i)
        aux::line(canvas, Pen{waterfallColour(map, i * 256 / h)}, plot_.right + 2, plot_.bottom - i, plot_.right + 8,
                  plot_.bottom - i);
}

void WaterfallView::zoomAt(Point client) {
    if (!zoom_.follow(client, mouseArea_, plot_.top, plot_.bottom)) return;
    Canvas canvas(*this);
    drawZoomBar(canvas);
    drawColourBar(canvas);
}

} // namespace kv
