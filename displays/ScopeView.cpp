/*
 * Draws each block of output samples as dots, one sample per pixel column, on a freshly cleared
 * plot. repaint() derives the rectangles from the client size and block() draws inside them, so
 * until a first repaint the plot is empty and no dot appears. A menu choice reaches command(),
 * which stores it through the radio group, switches the trace colour and repaints.
 */
#include "displays/ScopeView.h"

#include <algorithm>
#include <cstring>

#include "resources/Commands.h"

namespace kv {

namespace {

const AuxKind kScopeKind{FeedKind::Scope, "TimeScopeChop", "Time oscilloscope", "WaterNB",
                         &AuxWindowState::scope, {0, 0, 550, 450}};

} // namespace

Color scopeTraceColour(int id) {
    using namespace command;
    switch (id) {
    case kColourWhite: return rgb(255, 255, 255);
    case kColourBlue: return rgb(0, 0, 255);
    case kColourRed: return rgb(255, 0, 0);
    case kColourGreen: return rgb(0, 255, 0);
    case kColourYellow: return rgb(0, 255, 255);
    case kColourRainbow1: return rgb(123, 222, 133);
    case kColourRainbow2: return rgb(123, 221, 222);
    // The same colour trace_ starts with, for an id that has no case above.
    default: return rgb(255, 255, 233);
    }
}

// The full 16-bit swing spans the plot height: from 0 to 200 the centre is 100, and a sample of
// 8192 lands 50 rows below it, at 150.
int scopeRow(int top, int bottom, double sample) {
    const int ctr = (bottom + top) / 2;
    const double g = (bottom - top) / 32767.0;
    return ctr + aux::clampToInt(g * sample, -100000, 100000);
}

ScopeView::ScopeView(AuxWindowState& state, FeedMailbox* feeds) : AuxView(kScopeKind, state, feeds) {}

ScopeView::~ScopeView() { destroy(); }

void ScopeView::buildState() {
    colour_.emplace(colourGroup(menu(), state_.outputWaterfallColour));
}

void ScopeView::command(int id) {
    if (!colour_ || !colour_->choose(id)) return;
    trace_ = scopeTraceColour(id);
    repaintNow();
}

void ScopeView::block(Canvas& canvas, int32_t, const std::vector<uint8_t>& data) {
    constexpr int kSamples = 2048;
    if (data.size() < sizeof(double) * kSamples) return;
    const double* s = reinterpret_cast<const double*>(data.data());
    // Dots start one pixel inside the left edge and stop before the right one. A plot 464 pixels
    // wide shows the first 462 samples of the block.
    const int count = std::min(2046, plot_.right - plot_.left - 2);
    canvas.fillRect(plot_, stock::dkGrayBrush);
    const Rect bounds = canvas.bounds();
    const Pen dot{trace_};
    canvas.selectPen(dot);
    for (int i = 0; i < count; ++i) {
        const int x = plot_.left + 1 + i;
        const int y = scopeRow(plot_.top, plot_.bottom, s[i]);
        if (x < bounds.left || x >= bounds.right || y < bounds.top || y >= bounds.bottom) continue;
        canvas.moveTo(x, y);
        canvas.lineTo(x + 1, y);
    }
}

void ScopeView::repaint(Canvas& canvas) {
    const Rect r = clientRect();
    const int w = r.right - r.left;
    canvas.fillRect(r, stock::grayBrush);
    plot_ = {r.left + 80, r.top + 5, r.right - w / 80, r.bottom - 40};
    axis_ = {plot_.left, plot_.bottom, plot_.right, r.bottom - 1};
    margin_ = {r.left, plot_.top, r.left + 40, plot_.bottom};
    canvas.fillRect(plot_, stock::dkGrayBrush);
    canvas.fillRect(axis_, stock::grayBrush);
    aux::line(canvas, stock::whitePen, axis_.left, axis_.top, axis_.right, axis_.top);
    aux::prepareScaleText(canvas, aux::scaleFont(canvas));
    canvas.textOut((axis_.left + axis_.right) / 2 + 10, axis_.top + 20, "AMP");
    canvas.fillRect({margin_.left, margin_.top, margin_.right, margin_.bottom + 10}, stock::grayBrush);
}

} // namespace kv
