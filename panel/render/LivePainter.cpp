/*
 * Draws the moving parts of the front panel from the data of one processed buffer. Each display
 * takes a copy of the layout or of its rectangle, reduces bins or samples to pixel points, and
 * paints them through a Canvas of its own. The displays share state in the panel: drawPanadapter
 * stores the tuning error and the IF gain reference that the output spectrum and the S-meter read
 * later, and drawEnvelope fills the buffer that drawOutputSpectrum paints. The trace buffer is
 * reused by several displays, so its points hold only until the next one fills it.
 */
#include "panel/render/LivePainter.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>

#include "dsp/BlockSize.h"
#include "dsp/Modes.h"
#include "panel/render/PanelDrawing.h"
#include "receiver/LevelReference.h"
#include "platform/core/RelaxedAccess.h"

namespace kv {

using namespace render;

namespace {

constexpr Color kAlertTextColor = rgb(255, 80, 0);
constexpr Color kMeterTextColor = rgb(155, 155, 155);
constexpr Brush kMeterBrush{rgb(70, 70, 70)};
constexpr Brush kScopeBrush{rgb(65, 65, 65)};
constexpr Color kIqDotColor = rgb(10, 140, 155);
// Limiting to 32768 either way before a cast or an addition keeps the int arithmetic with panel
// coordinates from overflowing, even for an infinite level.
constexpr int kFarPixels = 1 << 15;  // bound for coordinates computed from signal values
constexpr int kAlertFontPt = 15;
// A spoke takes two points, the centre and its tip, so the scope writes 2048 entries of the
// panel's trace buffer.
constexpr int kPolarSpokes = 1024;
constexpr double kMinusInfinity = -std::numeric_limits<double>::infinity();

double magnitude(const ComplexD& x) { return std::sqrt(x.re * x.re + x.im * x.im); }

// The pass band of `mode` on the panadapter, in pixels: `marker` is the tuned frequency,
// `pixelsPerHz` the scale; both ends limited to the panadapter's columns.
void passBandColumns(int mode, int marker, double pixelsPerHz, double upperHz, double lowerHz,
                     const Rect& s, int& left, int& right) {
    // Example with the marker at 500, 0.125 pixels per Hz and edges at 400 and 2400 Hz: low is 50
    // and up is 300, so USB covers 550 to 800 and LSB, mirrored below the carrier, 200 to 450.
    const double m = marker, up = pixelsPerHz * upperHz, low = pixelsPerHz * lowerHz;
    double from = m, to = m;
    switch (mode) {
    case kModeUsb: from = m + low; to = m + up; break;
    case kModeUsbSync: from = m; to = m + up; break;
    case kModeLsb:
    case kModeCw: from = m - up; to = m - low; break;
    // The single-sideband synchronous modes start at the carrier itself, so the lower edge has no
    // effect on what is shown; the same holds for the double-sideband modes below.
    case kModeLsbSync: from = m - up; to = m; break;
    case kModeFm:
    case kModeAm:
    case kModeCquam:
    case kModeAmSync: from = m - up; to = m + up; break;
    case kModeDrm:
        // DRM shows a block as wide as the distance between the edges, centred on the marker:
        // edges 10 kHz apart give 5 kHz on either side.
        from = m - (up - low) / 2;
        to = m + (up - low) / 2;
        break;
    default: break;  // an unknown mode shows no pass band
    }
    // When the whole band lies off the panadapter, both ends are limited to the same side, so the
    // band becomes empty and no black area is painted.
    left = truncClamped(from, s.left, s.right);
    right = truncClamped(to, s.left, s.right);
}

// A frame is computed from the layout before the surface is locked. A resize and its
// repaint may come in between; the frame then belongs to the old picture and is dropped
// (the next one is laid out anew), or it would stay on the new picture at the old place.
bool stillLaidOut(const FrontPanel& panel, const PanelLayout& used) { return panel.layout() == used; }

} // namespace

// The panel must outlive this object, because the destructor still writes to it.
LivePainter::LivePainter(FrontPanel& panel, PanelPainter& statics) : panel_(panel), statics_(statics) {
    panel_.liveDisplays = this;
}

// Without this the panel would keep a pointer to a destroyed object.
LivePainter::~LivePainter() { panel_.liveDisplays = nullptr; }

void LivePainter::drawPanadapter(const ComplexD* spectrum, int32_t alertKind, int32_t inputLevel,
                                 double tuningError) {
    if (!relaxedLoad(panel_.painted) || !relaxedLoad(panel_.spectrumEnabled) || !panel_.window)
        return;
    const PanelLayout layout = panel_.layout();
    const Rect s = layout.spectrumRect;
    const int wd = s.right - s.left - 1;
    const int hd = s.bottom - s.top - 1;
    const int span = relaxedLoad(panel_.displaySpanHz);
    // The width and the span are divisors below, so an area without inner pixels or a span not yet
    // set must end the frame here.
    if (wd <= 0 || hd <= 0 || span <= 0) return;

    relaxedStore(panel_.tuningErrorHz, tuningError);
    const IfGainReference reference = ifGainReference(panel_.receiver.state().ifGain);
    relaxedStore(panel_.ifGainRefDb, reference.levelDb);
    relaxedStore(panel_.traceRefDb, reference.traceDb);

    // Marker of the tuned frequency; 64-bit, since the main thread may be between a new
    // tuned frequency and its recentring.
    const bool iqStereo = relaxedLoad(panel_.inputMode) == 0;
    // With centre 7100000, tuned 7112000, a span of 96000 Hz and 1000 columns, I/Q stereo puts the
    // marker at column 625, as the centre frequency is in the middle. In the other input modes the
    // centre frequency is at the left edge and the marker comes to column 125.
    const int64_t tuned = relaxedLoad(panel_.filter.tunedHz);
    const int64_t center = relaxedLoad(panel_.filter.centerHz);
    const int64_t markerAt = iqStereo ? s.left + (tuned + span / 2 - center) * wd / span
                                      : s.left + wd * (tuned - center) / span;
    const int marker = static_cast<int>(std::clamp<int64_t>(markerAt, -kFarPixels, kFarPixels));

    int passLeft = 0, passRight = 0;
    passBandColumns(panel_.receiver.state().mode, marker,
                    static_cast<double>(s.right - s.left) / span,
                    relaxedLoad(panel_.filter.upperEdgeHz), relaxedLoad(panel_.filter.lowerEdgeHz),
                    s, passLeft, passRight);

    Canvas canvas(*panel_.window);
    // The check must follow the construction of the canvas; made earlier, it would leave a gap in
    // which the layout could still change.
    if (!stillLaidOut(panel_, layout)) return;
    canvas.fillRect({s.left, s.top, passLeft, s.bottom}, stock::dkGrayBrush);
    canvas.fillRect({passRight, s.top, s.right, s.bottom}, stock::dkGrayBrush);
    canvas.fillRect({passLeft, s.top, passRight, s.bottom}, stock::blackBrush);

    // Grid: 11 rows, and a column at every kHz tick of the axis.
    canvas.selectPen(panel_.penGrid);
    // The step is kept in thousandths of a pixel so that rounding does not add up over the rows: a
    // height of 235 gives 21363, and the lines fall 0, 21, 42 and 64 pixels below the top. One row
    // stands for 10 dB of the trace.
    const int rowStep = hd * 1000 / 11;
    for (int f = s.top * 1000; rowStep > 0 && f < s.bottom * 1000; f += rowStep)
        line(canvas, s.left, f / 1000, s.right, f / 1000);
    for (const int32_t& entry : panel_.gridX) {
        const int x = relaxedLoad(entry);
        // A negative entry ends the list of tick columns.
        if (x < 0) break;
        line(canvas, x, s.top, x, s.bottom);
    }

    canvas.selectPen(panel_.penMarker);
    line(canvas, marker, s.top, marker, s.bottom);

    // Trace: one point per column at the strongest bin it covers; 110 dB span the height.
    // In I/Q stereo the upper half of the spectrum (negative frequencies) comes first.
    const bool usbRxColumns = panel_.receiver.state().inputMode == 2;
    // For this input mode the trace leaves both ends of the area free: at 960 columns it runs from
    // column 60 up to, but not including, 900.
    const int firstColumn = usbRxColumns ? wd / 16 : 0;
    const int endColumn = usbRxColumns ? 45 * wd / 48 : wd;
    const int binsShown = iqStereo ? kFftSize : kFftSize / 2;
    const double pixelsPerDb = hd / 110.0;
    const double offsetDb = reference.traceDb - 40.0;
    int bin = relaxedLoad(panel_.inputMode) == 2 ? 85 : 0;
    Point* trace = panel_.tracePoints.points;
    int points = 0;
    for (int c = firstColumn; c < endColumn; ++c) {
        // The last bin that falls to this column. With 4096 bins on 1000 columns, column 0 takes
        // bin 0, column 1 bins 1 to 4 and column 2 bins 5 to 8, so no bin between the first and
        // the last one drawn is left out.
        const int last = static_cast<int>(int64_t{c} * binsShown / wd);
        // When there are more columns than bins, some columns get no new bin; they are skipped and
        // the polyline bridges them. Every point uses up at least one bin, so there are never more
        // points than bins.
        if (last < bin) continue;
        double highest = kMinusInfinity;
        for (; bin <= last; ++bin) {
            // Swaps the halves of the spectrum: position 0 reads bin 2048, position 2047 reads bin
            // 4095, and position 2048 reads bin 0, the centre frequency.
            const int index = iqStereo ? (bin <= 2047 ? bin + 2048 : bin - 2048) : bin;
            highest = std::max(highest, decibels(magnitude(spectrum[index])) + offsetDb);
        }
        // A column of zero magnitudes is still at minus infinity here; it becomes the lowest bound
        // and then lies on the bottom row.
        const int height = truncClamped(pixelsPerDb * highest, -kFarPixels, kFarPixels);
        trace[points++] = {s.left + c, std::clamp(s.bottom - height - 1, s.top, s.bottom - 1)};
    }

    if (alertKind != 2) {
        canvas.selectPen(panel_.penSpectrum);
        canvas.polyline(std::span<const Point>(trace, points));
    }
    if (alertKind == 1 || alertKind == 2) {
        canvas.selectFont(arialPoints(canvas, kAlertFontPt));
        canvas.setBackgroundMode(BackgroundMode::transparent);
        canvas.setTextColor(kAlertTextColor);
        canvas.textOut(s.left + 20, s.top + 20, alertKind == 2 ? "TX ON THE AIR" : "OVERLOAD ");
        relaxedStore(panel_.labelFontPt, kAlertFontPt);
    }

    if (relaxedLoad(panel_.antennaShown) != panel_.receiver.state().antenna)
        statics_.drawAntennaIndicator();

    // Input level bar at the right edge.
    const int barHeight = static_cast<int>(int64_t{s.bottom - s.top - 2} * inputLevel / 32767);
    canvas.selectPen(alertKind == 0 ? panel_.penLevel : panel_.penAlert);
    line(canvas, s.right - 2, s.bottom - barHeight, s.right - 2, s.bottom - 1);
    line(canvas, s.right - 1, s.bottom - barHeight, s.right - 1, s.bottom - 1);
}

template <class Level>
int LivePainter::filterBoxTrace(const Rect& box, Level level, Point* out) const {
    // Works for both the output spectrum and the filter envelope, so that point i of one stands at
    // the same column as point i of the other. The caller's buffer must hold
    // PointBuffer::kCapacity points; a rate or width that is not positive yields none.
    const int rate = panel_.receiver.state().sampleRate;
    const double bandwidth = relaxedLoad(panel_.bandwidthHz);
    const int wf = box.right - box.left - 1;
    if (rate <= 0 || wf <= 0) return 0;
    int points = 0;
    int previousEnd = 0;
    for (int c = 0; c < wf && points < PointBuffer::kCapacity; ++c) {
        // Last bin of this column; a bandwidth above half the sample rate would reach past
        // the spectrum, so the bins stop at its end.
        const int end = truncClamped(bandwidth * c * kFftSize / rate / wf + 1, 0, kFftSize - 1);
        if (end < previousEnd) continue;
        double highest = kMinusInfinity;
        for (int j = previousEnd; j <= end; ++j) highest = std::max(highest, level(j));
        previousEnd = end;
        const int height = truncClamped(highest, -kFarPixels, kFarPixels);
        out[points++] = {box.left + c, std::clamp(box.bottom - height - 1, box.top, box.bottom - 1)};
    }
    return points;
}

void LivePainter::drawOutputSpectrum(const ComplexD* spectrum, double agcGain, double signalLevel) {
    if (!relaxedLoad(panel_.painted) || !panel_.window) return;
    const PanelLayout layout = panel_.layout();
    const Rect f = layout.filterRect;
    const int hf = f.bottom - f.top - 1;
    // FM ignores the AGC gain, in the trace as well as in the gain bar at the left edge.
    const double gain = panel_.receiver.state().mode == kModeFm ? 1.0 : agcGain;

    Canvas canvas(*panel_.window);
    if (!stillLaidOut(panel_, layout)) return;
    canvas.fillRect(f, stock::dkGrayBrush);

    // Output spectrum: both mirror bins of the real signal, 100 dB over the box height.
    Point* trace = panel_.tracePoints.points;
    const int points = filterBoxTrace(f, [&](int j) {
        const double level = decibels((magnitude(spectrum[j]) + magnitude(spectrum[kFftSize - 1 - j])) * gain);
        // 84 dB lies at the bottom of the box and 184 dB at the top; in a box 200 pixels high, 134
        // dB gives a height of 100.
        return (level - 84.0) * hf / 100.0;
    }, trace);

    // The filter envelope of the last design, in white for a few frames after a change.
    for (int i = 0; i < points; ++i) {
        const Point& p = panel_.envelopePoints.points[i];
        // The buffer may still hold positions from a box of another size or place, so they are
        // limited to the current box before drawing.
        envelope_[i] = {std::clamp(relaxedLoad(p.x), f.left, f.right - 1),
                        std::clamp(relaxedLoad(p.y), f.top, f.bottom - 1)};
    }
    const int highlight = relaxedLoad(panel_.envelopeHighlight);
    // Counts down once per drawn frame; the value read before the step chooses the pen, so a
    // setting of 3 gives three white frames.
    if (highlight > 0) relaxedStore(panel_.envelopeHighlight, highlight - 1);
    canvas.selectPen(highlight > 0 ? stock::whitePen : panel_.penEnvelope);
    canvas.polyline(std::span<const Point>(envelope_, points));

    const double levelRefDb = relaxedLoad(panel_.ifGainRefDb);
    if (panel_.receiver.state().agcMode != -1) {
        // The top of the bar sinks as the gain rises: with a reference of 0 dB and a box height of
        // 200, a gain of 38 dB puts it 60 pixels below the top of the box. The bar is therefore
        // long for strong signals.
        const int rise = truncClamped((decibels(gain) - levelRefDb - 8.0) * hf / 100.0,
                                      -kFarPixels, kFarPixels);
        const int y = std::clamp(f.top + rise, f.top - 1, f.bottom - 1);
        canvas.selectPen(panel_.penAlert);
        for (int x = f.left; x < f.left + 3; ++x) line(canvas, x, y, x, f.bottom);
    }

    drawSMeter(layout.sMeterRect, sMeterLevelFor(signalLevel, levelRefDb));

    // Drawn last so that the trace lies over the envelope and the bar. Its points were computed
    // before the S-meter was drawn, which must therefore not touch the trace buffer.
    canvas.selectPen(panel_.penSpectrum);
    canvas.polyline(std::span<const Point>(trace, points));
}

void LivePainter::drawEnvelope(const ComplexD* response) {
    if (!relaxedLoad(panel_.painted) || !panel_.window) return;
    const Rect f = panel_.layout().filterRect;
    const int hf = f.bottom - f.top - 1;
    // The strongest part of the response sits at 90 % of the box height.
    double peak = 0.0;
    // The search starts at 0 dB, so a response that stays below that is not lifted. With a peak of
    // 60 dB the offset is 30, and a part at -20 dB is shown at a tenth of the height.
    for (int k = 0; k < kFftSize / 2; ++k) peak = std::max(peak, decibels(magnitude(response[k])));
    const double offset = 90.0 - peak;

    // Computed into the panel's envelope buffer, which every output-spectrum frame draws.
    Point computed[PointBuffer::kCapacity];
    const int points = filterBoxTrace(f, [&](int j) {
        return (decibels(magnitude(response[j])) + offset) * hf / 100.0;
    }, computed);
    // Copied in one coordinate at a time with relaxed stores; entries beyond the new points keep
    // their old values.
    for (int i = 0; i < points; ++i) {
        Point& p = panel_.envelopePoints.points[i];
        relaxedStore(p.x, computed[i].x);
        relaxedStore(p.y, computed[i].y);
    }
    Canvas canvas(*panel_.window);
    canvas.selectPen(stock::whitePen);
    canvas.polyline(std::span<const Point>(computed, points));
}

void LivePainter::drawSMeter(const Rect& r, int levelDb) {
    if (!panel_.window) return;
    const int L = r.left, T = r.top, R = r.right, B = r.bottom;
    const int w = R - L, h = B - T;
    Canvas canvas(*panel_.window);
    canvas.selectPen(stock::whitePen);
    canvas.selectBrush(kMeterBrush);
    // The filled shape wipes the previous needle and indicator, so the scale has to be drawn again
    // on every call.
    canvas.roundRect(L, T, R, B, 10, 10);

    const int x0 = L + w / 22, x1 = R - w / 22;
    const int level = std::clamp(levelDb, 0, 110);
    // 7-point labels up to a meter of 66 pixels' height, growing with it to 10 points.
    constexpr int kLabelPt = 7;
    // A meter 88 pixels high gets 9-point labels, and a label offset of 8 pixels then grows to 10.
    const int pt = grownPoints(kLabelPt, h, 66, 10);
    auto grown = [pt](int pixels) { return grownPixels(pixels, pt, kLabelPt); };
    canvas.selectFont(arialPoints(canvas, pt));
    canvas.setBackgroundMode(BackgroundMode::transparent);
    canvas.setTextColor(kMeterTextColor);
    canvas.selectPen(panel_.penMarker);
    line(canvas, x0, T + 10 * h / 22, x1, T + 10 * h / 22);
    line(canvas, x0, T + h / 2, x1, T + h / 2);

    // Ticks stand on yT, scale positions in 110ths of the scale.
    const int yT = T + 12 * h / 22;
    auto at = [&](int of110) { return x0 + (x1 - x0) * of110 / 110; };
    auto tick = [&](int x, int length) { line(canvas, x, yT, x, yT - length); };
    const char* unit = nullptr;
    switch (panel_.levelScale) {
    case 0: {  // S units: S0 .. S9 six dB apart, then +20 and +40 dB over S9
        for (int i = 0; i < 10; ++i) {
            const int x = at(6 * i);
            // S0, S3, S6 and S9 get the longer ticks, but S0 carries no digit.
            tick(x, i % 3 == 0 ? 5 * h / 22 : 3 * h / 22);
            if (i == 3 || i == 6 || i == 9) {
                const char digit = static_cast<char>('0' + i);
                canvas.textOut(x - grown(2), yT - 5 * h / 22 - h / 4, std::string_view(&digit, 1));
            }
        }
        // Ten dB apart from S9 at 54: position 74 is +20 dB and 94 is +40 dB, the two that are
        // labelled.
        for (const int of110 : {64, 74, 84, 94, 104})
            tick(at(of110), of110 == 74 || of110 == 94 ? 5 * h / 22 : 4 * h / 22);
        const int labelY = yT - 4 * h / 22 - h / 4;
        canvas.textOut(at(74) - grown(8), labelY, "+20");
        canvas.textOut(at(94) - grown(6), labelY, "+40");
        unit = "S units";
        break;
    }
    case 1: {  // dB: -120 .. -10 in 10 dB steps
        static constexpr const char* kLabels[] = {"-120", "100", "-80", "-60", "-40", "-20"};
        for (int i = 0; i < 12; ++i) tick(x0 + (x1 - x0) * i / 11, i % 2 ? 4 * h / 22 : 3 * h / 22);
        const int labelY = yT - 4 * h / 22 - h / 4;
        for (int i = 0; i <= 10; i += 2) {
            // The first and the last label stay at their tick; those between are moved a little to
            // the right.
            const int x = x0 + (x1 - x0) * i / 11 + (i == 0 || i == 10 ? 0 : grown(4));
            canvas.textOut(x, labelY, kLabels[i / 2]);
        }
        unit = "  dBr  ";
        break;
    }
    case 2: unit = "  uV   "; break;
    default: break;
    }
    if (unit) canvas.textOut(L + w / 3, B - 4 * h / 9, unit);

    canvas.selectPen(panel_.penAlert);
    // On a scale 200 pixels long, level 54 (S9) puts the needle 98 pixels from its start, by the
    // same formula as the ticks.
    const int needle = x0 + (x1 - x0) * level / 110;
    line(canvas, needle, T + h / 2 + h / 4, needle, T + h / 2 - 3 * h / 8);

    // Tuning indicator of the synchronous modes: the carrier offset at two scales.
    const int mode = panel_.receiver.state().mode;
    // The range test relies on the synchronous modes having consecutive numbers.
    if (mode < kModeUsbSync || mode > kModeAmSync) return;
    const int c = (L + R) / 2;
    const int y = B - h / 8;
    const double error = relaxedLoad(panel_.tuningErrorHz);
    auto end = [&](double pixels) {
        return std::clamp(c + truncClamped(pixels, -kFarPixels, kFarPixels), x0, x1);
    };
    const int from = std::clamp(c, x0, x1);
    canvas.selectPen(panel_.penSpectrum);
    // The middle line is the coarse scale and the two beside it are five times finer: at a width
    // of 300, an offset of 50 Hz gives 3 and 15 pixels. The fine lines reach the end of the scale
    // at about 455 Hz.
    line(canvas, from, y, end(w * error / 5000.0), y);
    line(canvas, from, y - 1, end(w * error / 1000.0), y - 1);
    line(canvas, from, y + 1, end(w * error / 1000.0), y + 1);
    canvas.selectPen(panel_.penScope);
    line(canvas, x0, y - 2, x1, y - 2);
    line(canvas, x0, B - h / 10, x1, B - h / 10);
    line(canvas, c, B - h / 10 + h / 36, c, B - h / 10 - h / 24);
}

void LivePainter::drawPolarScope(const ComplexD* vectorPoints) {
    if (!relaxedLoad(panel_.painted) || !panel_.window) return;
    const Rect f = panel_.layout().filterRect;
    // Sizes follow the box width: 360 inner pixels give a circle of diameter 100 and a scale of
    // 40, so a vector of length 1 along an axis ends inside the circle. The rest of the box is not
    // cleared here.
    const int wb = f.right - f.left - 1;
    const int left = f.right - wb / 3;
    const int top = f.top + wb / 3;
    const double diameter = wb / 3.6;
    const int d = static_cast<int>(diameter);

    Canvas canvas(*panel_.window);
    canvas.selectPen(panel_.penScope);
    canvas.selectBrush(kScopeBrush);
    canvas.ellipse(left, top, left + d, top - d);  // the circle stands on `top`

    const double cx = left + diameter / 2, cy = top - diameter / 2;
    const int scale = wb / 9;
    const Point center{static_cast<int>(cx), static_cast<int>(cy)};
    Point* spokes = panel_.tracePoints.points;
    for (int k = 0; k < kPolarSpokes; ++k) {
        // Returning to the centre before each tip lets a single polyline draw all the spokes.
        spokes[2 * k] = center;
        spokes[2 * k + 1] = {truncClamped(cx + scale * vectorPoints[k].im, -kFarPixels, kFarPixels),
                             truncClamped(cy + scale * vectorPoints[k].re, -kFarPixels, kFarPixels)};
    }
    canvas.selectPen(panel_.penSpectrum);
    canvas.polyline(std::span<const Point>(spokes, 2 * kPolarSpokes - 2));
}

void LivePainter::drawIqDisplay(const ComplexD* iq) {
    if (!relaxedLoad(panel_.painted) || !panel_.window) return;
    const Rect q = panel_.layout().dialRect;
    if (q.right - q.left < 3 || q.bottom - q.top < 3) return;
    // Full-scale samples reach 1 / 2.2 of the width from the centre.
    const double scale = (q.right - q.left) / 72087.4;
    const int cx = (q.left + q.right) / 2, cy = (q.top + q.bottom) / 2;

    if (panel_.receiver.state().auxIqXY) {
        Canvas canvas(*panel_.window);
        canvas.fillRect(q, stock::dkGrayBrush);
        // Samples outside the area are limited to its border, so they appear as dots along the
        // edge.
        for (int k = 0; k < kBlockSize; ++k)
            canvas.setPixel(truncClamped(cx + scale * iq[k].re, q.left, q.right - 1),
                            truncClamped(cy + scale * iq[k].im, q.top, q.bottom - 1), kIqDotColor);
        return;
    }

    // Time display: every sixteenth buffer, I and Q one sample per column.
    const int decimator = (relaxedLoad(panel_.scopeDecimator) + 1) % 16;
    relaxedStore(panel_.scopeDecimator, decimator);
    // The picture of the last drawn buffer stays until the next sixteenth one. The counter does
    // not advance while the X-Y display is on.
    if (decimator != 0) return;
    Canvas canvas(*panel_.window);
    canvas.fillRect(q, stock::dkGrayBrush);
    const int samples = std::min(q.right - q.left - 1, kBlockSize);
    Point* points = panel_.tracePoints.points;
    // Both components use the same point buffer, so one has to be drawn before the next is
    // computed.
    auto drawComponent = [&](double ComplexD::*component, const Pen& pen) {
        for (int k = 0; k < samples; ++k)
            points[k] = {q.left + 1 + k, truncClamped(cy + scale * (iq[k].*component), -kFarPixels, kFarPixels)};
        canvas.selectPen(pen);
        canvas.polyline(std::span<const Point>(points, samples));
    };
    drawComponent(&ComplexD::re, panel_.penSpectrum);
    drawComponent(&ComplexD::im, panel_.penMarker);
}

} // namespace kv
