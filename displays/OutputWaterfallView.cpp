/*
 * Turns each block of complex samples into one column of a scrolling spectrum: window, FFT,
 * magnitudes, zoom to pixel rows, colour. repaint lays out the rectangles and draws the scales,
 * and block then adds columns from left to right. Whatever changes the zoom or the colours ends in
 * drawColourBar, which empties the plot and sends the sweep back to the start, so columns of
 * different settings do not stand side by side.
 */
#include "displays/OutputWaterfallView.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>

#include "displays/ColourMaps.h"
#include "displays/WaterfallView.h"
#include "dsp/Fft.h"
#include "resources/Commands.h"

namespace kv {

namespace {

const AuxKind kOutputWaterfallKind{FeedKind::OutputWaterfall, "WaterfallNB", "Demodulated output waterfall",
                                   "WaterNB", &AuxWindowState::outputWaterfall,
                                   {20, 20, 570, 470}};

constexpr int kBins = kFftSize / 2;  // 0 .. twice the bandwidth

} // namespace

int outputWaterfallDivisions(int plotWidth, int bandwidthHz) {
    // A bandwidth of 0 would divide by zero. For 460 pixels and 3000 Hz the result is 460 * 4096 /
    // 12000 = 157, plus 1.
    if (bandwidthHz <= 0) return 1;
    return static_cast<int>(static_cast<long long>(plotWidth) * 4096 / (4LL * bandwidthHz)) + 1;
}

int outputWaterfallIntensity(double magnitude) {
    // Written as a negation so that NaN is caught along with 0 and negative values, for which the
    // logarithm gives no usable number.
    if (!(magnitude > 0)) return 0;
    // Two intensity steps per dB: a magnitude of 100 gives 70, one of 1000 gives 110. Results
    // outside 0 .. 255 are left to the colour map, which clamps them.
    return aux::clampToInt(40 * std::log10(magnitude) - 10, -100000, 100000);
}

OutputWaterfallView::OutputWaterfallView(AuxWindowState& state, FeedMailbox* feeds)
    : AuxView(kOutputWaterfallKind, state, feeds) {
    window_.resize(kFftSize);
    // A raised cosine, 0 at the start and 2 in the middle, which lessens the leakage between bins.
    // It never changes, so it is computed once.
    for (int i = 0; i < kFftSize; ++i) window_[i] = 1 - std::cos(2 * std::numbers::pi * i / kFftSize);
    spectrum_.resize(kFftSize);
    magnitudes_.resize(kBins);
}

// Called here for the overrides and members of this class, which are gone by the time the base
// destructor runs.
OutputWaterfallView::~OutputWaterfallView() { destroy(); }

void OutputWaterfallView::buildState() {
    colour_.emplace(colourGroup(menu(), state_.outputWaterfallColour));
    // The plot as the construction's repaint lays it out, so that the first repaint the
    // window gets already counts the seconds across it.
    const Rect r = clientRect();
    plot_ = {r.left + 80, r.top + 5, r.right - (r.right - r.left) / 80, r.bottom - 40};
}

void OutputWaterfallView::command(int id) {
    // The repaint renews the colour bar and empties the plot, whose columns still have the old
    // colours.
    if (colour_ && colour_->choose(id)) repaintNow();
}

void OutputWaterfallView::block(Canvas& canvas, int32_t, const std::vector<uint8_t>& data) {
    // A block that is too short is dropped whole, since the copy below would read past its end.
    if (data.size() < sizeof(ComplexD) * kFftSize) return;
    std::memcpy(spectrum_.data(), data.data(), sizeof(ComplexD) * kFftSize);
    for (int i = 0; i < kFftSize; ++i) spectrum_[i].re *= window_[i];
    fft(6, 0, spectrum_.data());
    // Only the lower half of the bins is used, 0 up to twice the bandwidth.
    for (int k = 0; k < kBins; ++k)
        magnitudes_[k] = std::sqrt(spectrum_[k].re * spectrum_[k].re + spectrum_[k].im * spectrum_[k].im);

    if (x_ < plot_.left - 2 || x_ > plot_.right - 2) x_ = plot_.left;
    canvas.fillRect({p_ + 1, plot_.top, std::min(x_ + 10, plot_.right), plot_.bottom}, stock::dkGrayBrush);
    const int h = plot_.bottom - plot_.top;
    // Yields one value for each pixel row, with the zoom already applied; row 0 is the lowest
    // frequency and is drawn at the bottom.
    waterfallRows(magnitudes_.data(), kBins, h, zoom_.z, zoom_.o, rows_);
    const int map = state_.outputWaterfallColour;
    for (int r = 0; r < h; ++r) {
        const int y = plot_.bottom - 1 - r;
        aux::line(canvas, Pen{outputWaterfallColour(map, outputWaterfallIntensity(rows_[r]))}, p_, y, x_ + 1, y);
    }
    // The cursor stands just right of the new column, where the next block's wipe, starting at p_
    // + 1, removes it.
    if (x_ < plot_.right - 5) aux::verticalLine(canvas, aux::kPaleYellowPen, x_ + 1, plot_.top, plot_.bottom);
    p_ = x_;
    x_ += 2;
}

void OutputWaterfallView::repaint(Canvas& canvas) {
    const int bandwidth = receiverState().bandwidthHz;
    // Whole kHz: 3000 Hz gives 3, and less than 1000 Hz gives 0, for which both scales leave out
    // their ticks.
    t_ = bandwidth / 1000;
    const Rect r = clientRect();
    client_ = r;
    const int w = r.right - r.left;
    canvas.fillRect(r, stock::grayBrush);
    n_ = outputWaterfallDivisions(plot_.right - plot_.left, bandwidth);  // the plot as it stood
    plot_ = {r.left + 80, r.top + 5, r.right - w / 80, r.bottom - 40};
    timeAxis_ = {plot_.left, plot_.bottom, plot_.right, r.bottom - 1};
    scale_ = {r.left, plot_.top, r.left + 40, plot_.bottom};
    zoomBar_ = {r.left + 43, plot_.top, r.left + 79, plot_.bottom};
    mouseArea_ = {r.left, plot_.top, r.left + 79, plot_.bottom};
    p_ = plot_.left;
    canvas.fillRect(plot_, stock::dkGrayBrush);
    aux::drawTimeAxis(canvas, timeAxis_, n_, n_ > 200 ? 50 : 10, 20);
    drawFrequencyScale(canvas);
    drawZoomBar(canvas);
    // Comes last because it fills the plot and resets x_.
    drawColourBar(canvas);
}

void OutputWaterfallView::drawFrequencyScale(Canvas& canvas) {
    const Rect& s = scale_;
    canvas.selectFont(Font{"Arial", 16});
    canvas.setTextColor(rgb(255, 255, 255));
    canvas.setBackgroundMode(BackgroundMode::transparent);
    canvas.fillRect({s.left, s.top, s.right, s.bottom + 10}, stock::grayBrush);
    aux::verticalLine(canvas, stock::whitePen, s.right - 1, s.top, s.bottom);
    const int count = t_ < 0 ? -t_ : t_;
    if (count == 0) return;
    const long long step = (static_cast<long long>(s.bottom - s.top) * 1000 - 1000) / count;
    // The loop goes up in tenths of a kHz; a step of 0 would never reach the top. For a height of
    // 421 and 3 kHz, step is 140000, thus a tick every 14 pixels.
    if (step / 10 <= 0) return;
    int e = 0;
    for (long long y = s.bottom * 1000LL; y > s.top * 1000LL; y -= step / 10, ++e) {
        const int yy = static_cast<int>(y / 1000);
        if (e % 10 != 0) aux::line(canvas, stock::whitePen, s.right - 6, yy, s.right - 1, yy);
        else {
            aux::line(canvas, stock::whitePen, s.right - 11, yy, s.right - 1, yy);
            canvas.textOut(s.right - 31, yy - 10, std::to_string(e / 10));
        }
    }
}

void OutputWaterfallView::drawZoomBar(Canvas& canvas) {
    if (!zoom_.draw(canvas, client_, zoomBar_, aux::kGreyPen, aux::kCyanPen)) return;
    const int h = plot_.bottom - plot_.top;
    const int f = zoomBar_.right;
    const int count = t_ < 0 ? -t_ : t_;
    if (count == 0) return;
    aux::prepareScaleText(canvas, aux::scaleFont(canvas));
    for (int k = 0;; ++k) {
        const double a = static_cast<double>(k) * h / (10.0 * count);
        if (a > h) break;
        // a is the unzoomed height of k tenths of a kHz. With h = 420 and 3 kHz, 1 kHz lies at
        // 140; at z = 2 and o = 0.25 it is drawn 70.5 pixels above the bottom.
        const double n = zoom_.z * (a - h * zoom_.o) + 0.5;
        if (!(n > 1 && n < h && plot_.bottom - n > plot_.top + 20)) continue;
        const int y = static_cast<int>(plot_.bottom - n);
        if (k % 10 == 0) {
            canvas.textOut(f - 26, y - 10, std::to_string(k / 10));
            aux::line(canvas, aux::kCyanPen, f - 7, y, f - 1, y);
        } else {
            aux::line(canvas, aux::kCyanPen, f - 4, y, f - 1, y);
        }
    }
}

void OutputWaterfallView::drawColourBar(Canvas& canvas) {
    canvas.fillRect(plot_, stock::dkGrayBrush);
    // Left of the plot on purpose: the next block sees x_ out of range and begins at the left
    // edge.
    x_ = 0;
    const int h = plot_.bottom - plot_.top;
    const int map = state_.outputWaterfallColour;
    for (int i = 0; i < h; ++i)
        aux::line(canvas, Pen{outputWaterfallColour(map, i * 256 / h)}, plot_.right + 2, plot_.bottom - i,
                  plot_.right + 8, plot_.bottom - i);
}

void OutputWaterfallView::zoomAt(Point client) {
    if (!zoom_.follow(client, mouseArea_, plot_.top, plot_.bottom)) return;
    Canvas canvas(*this);
    drawZoomBar(canvas);
    // Must follow the zoom bar's redraw, as it clears the columns drawn at the old zoom.
    drawColourBar(canvas);
}

} // namespace kv
