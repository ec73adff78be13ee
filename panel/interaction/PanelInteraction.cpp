/*
 * Turns mouse positions on the panel into receiver operations and asks the host to redraw what
 * changed. The press and drag handlers take a copy of the layout, test the point against its
 * rectangles and convert a hit into a frequency, volume, mode, filter edge or mask range. A press
 * leaves state in the panel that later drags use: the dial accumulator and the flag that it began
 * in the spectrum. Setting the frequency is only half of a tuning: the read-out redraw that
 * follows sends the oscillator on.
 */
#include "panel/interaction/PanelInteraction.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "dsp/BlockSize.h"
#include "dsp/Modes.h"
#include "panel/FrontPanel.h"
#include "panel/interaction/ButtonRows.h"
#include "panel/interaction/PanelHost.h"
#include "receiver/Receiver.h"
#include "receiver/TuningSteps.h"
#include "platform/core/RelaxedAccess.h"

namespace kv {

// Maps a brush of 4 pixels either side of offset to mask bins. With bwHz 6000, sampleRate 48000
// and width 512 one pixel is one bin, so offset 100 gives 96 to 104. Offset 4 would start at bin 0
// and is refused whole; offset 5 gives 1 to 9.
MaskRange maskBrushRange(int offset, int width, int32_t bwHz, int32_t sampleRate) {
    if (sampleRate <= 0 || width <= 0) return {};
    const double scale = 4096.0 * bwHz / (static_cast<double>(sampleRate) * width);
    const double first = std::trunc((offset - 4) * scale);
    const double last = std::trunc((offset + 4) * scale);
    if (first < 1.0) return {};
    // A bandwidth wider than half the sample rate would carry the brush past the mask.
    const int end = static_cast<int>(std::min(last, static_cast<double>(kFftSize)));
    // Limiting first by the already limited end keeps begin from passing it. A brush wholly beyond
    // the mask collapses to equal ends, which rightDragAt takes as empty.
    const int begin = static_cast<int>(std::min(first, static_cast<double>(end)));
    return {begin, end};
}

int32_t PanelInteraction::tuned() const { return receiver().state().tuning.tunedHz; }

int32_t PanelInteraction::stepHz() const { return receiver().state().tuningStepHz; }

Receiver& PanelInteraction::receiver() const { return panel_.receiver; }

void PanelInteraction::setTuned(int64_t hz) { receiver().setTunedHz(hz); }

void PanelInteraction::refresh() {
    host_.drawReadout();
    host_.drawDial();
}

bool PanelInteraction::isInReadout(Point p) const {
    return panel_.layout().readoutRect.strictlyContains(p);
}

void PanelInteraction::stepDigitAt(Point p) {
    const Rect r = panel_.layout().readoutRect;
    if (!r.strictlyContains(p)) return;
    const int g = r.width() / 9;
    const int sign = p.y <= (r.top + r.bottom) / 2 ? 1 : -1;
    // The digit boundaries run right to left; the group gaps of the display belong to the
    // digit on their right.
    int edge = static_cast<int>(r.right - g * 1.2);
    // The value grows tenfold for each digit boundary left of the first digit. With a read-out
    // from x 0 to 270, g is 30 and the first edge is 234: x 250 steps 1 Hz, while x 200 passes 234
    // and 204 and steps 100 Hz. Ten passes give 10^10, which needs 64 bits.
    int64_t value = sign;
    for (int moves = 1; p.x < edge; ++moves) {
        value *= 10;
        edge -= moves % 3 == 0 ? g + r.width() / 27 : g;
        if (moves > 9) break;  // a degenerate read-out narrower than 9 pixels
    }
    setTuned(tuned() + value);
    refresh();
}

// Reads and clears the request that the output button sets, so a request is reported to the caller
// once.
bool PanelInteraction::takeOutputRestart() {
    const bool requested = panel_.outputRestartRequested != 0;
    panel_.outputRestartRequested = 0;
    return requested;
}

void PanelInteraction::alignToStep() {
    const int step = stepHz();
    if (step <= 0) return;
    setTuned(static_cast<int64_t>(step) * (tuned() / step));
    host_.drawReadout();
    host_.drawDial();
}

void PanelInteraction::setVolumeFrom(const Rect& slider, int y) {
    // The fraction grows upwards: with bottom 100 and height 100, y 49 gives 0.5. The host
    // receives the value the receiver returned, not this raw fraction, so the two agree.
    const double volume = receiver().setVolume(static_cast<double>(slider.bottom - y - 1) / slider.height()).value;
    host_.drawVolumeSlider();
    host_.setVolume(volume);
}

int32_t PanelInteraction::spectrumFrequencyAt(int x) const {
    const Rect s = panel_.layout().spectrumRect;
    const int64_t wd = s.width() - 1;
    const int64_t span = relaxedLoad(panel_.displaySpanHz);
    const int64_t center = relaxedLoad(panel_.filter.centerHz);
    if (wd <= 0) return static_cast<int32_t>(center);
    // Input mode 0 has the centre frequency in the middle of the trace, the other modes at its
    // left edge. With wd 1000, a span of 48000 Hz and centre 7100000, a point 750 pixels from the
    // left is 250 past the middle and gives 7112000 in mode 0.
    if (receiver().state().inputMode == 0) return static_cast<int32_t>(center + (x - s.left - wd / 2) * span / wd);
    return static_cast<int32_t>(center + (x - s.left) * span / wd);
}

void PanelInteraction::highlightEnvelope() { panel_.envelopeHighlight = 10; }

// Rows count from the bottom, so the lowest button is the column's first mode. With bottom 300 and
// height 300, y 250 is the middle of row 0 and y 225 lies between rows 0 and 1. A press between
// rows of the first column keeps the mode but can still reset its pass band to the default.
void PanelInteraction::pressModeColumn(const Rect& column, int firstMode, Point p) {
    const int row = rowAt(column, 5, 6, p.y);
    int mode = receiver().state().mode;
    if (firstMode == 0) {
        if (row >= 0) mode = row;
    } else if (row >= 0) {
        mode = firstMode + row;
    } else if (mode >= 0 && mode < firstMode) {
        // A press between the buttons of the second column from a first-column mode.
        mode = kModeLsb;
    }
    highlightEnvelope();
    // The mode with its filter box; its column's table below gives the pass band of its
    // own modes (they are the modes' default pass bands), the other modes keep the edges.
    receiver().setMode(mode, -1);
    host_.drawModeColumn(firstMode == 0 ? 1 : 2);
    double upper = 0.0, lower = 0.0;
    const bool ownMode = firstMode == 0 ? mode <= kModeCw || mode == kModeAmSync : mode >= kModeDrm || mode == kModeLsb;
    if (ownMode && defaultPassband(mode, upper, lower)) receiver().setPassband(upper, lower);
}

SetResult<int32_t> PanelInteraction::chooseMode(int mode, int32_t passbandHz) {
    highlightEnvelope();
    const SetResult<int32_t> result = receiver().setMode(mode, passbandHz);
    if (result.applied()) {
        host_.drawModeColumn(1);
        host_.drawModeColumn(2);
    }
    return result;
}

void PanelInteraction::chooseAttenuator(int index) {
    // While this is 0, FrontPanel::drawPanadapter drops its frames, so no trace is drawn halfway
    // through the change.
    relaxedStore(panel_.spectrumEnabled, 0);
    receiver().setAttenuator(index);
    sendControlsForced();
    relaxedStore(panel_.spectrumEnabled, 1);
}

void PanelInteraction::chooseIfGain(int index) {
    relaxedStore(panel_.spectrumEnabled, 0);
    receiver().setIfGain(index);
    sendControlsForced();
    host_.repaintNow();  // the dB scales follow the IF gain
    relaxedStore(panel_.spectrumEnabled, 1);
    host_.postTuningReset();
}

void PanelInteraction::chooseAntenna(int antenna) {
    const int applied = receiver().setAntenna(antenna).value;
    host_.selectAntennaInput(applied);
    host_.drawAntennaIndicator();
}

// Forced because the oscillator has not changed: an unforced call with the same frequency would
// send nothing, and the new attenuator or IF gain would not go out.
void PanelInteraction::sendControlsForced() {
    if (panel_.link && panel_.linkDeviceConfigured()) panel_.link->tuneReceiver(panel_.loValue, true);
}

void PanelInteraction::pressButtonColumn1(const Rect& column, Point p) {
    const int row = rowAt(column, 3, 4, p.y);
    const int centre = rowCentre(column, row, 4);
    switch (row) {
    case 0: {  // attenuator: the lower half attenuates more
        const int att = receiver().state().attenuator;
        chooseAttenuator(p.y > centre ? std::min(att + 1, 2) : std::max(att - 1, 0));
        break;
    }
    case 1: {  // IF gain: the upper half raises it
        const int gain = receiver().state().ifGain;
        chooseIfGain(p.y < centre ? std::min(gain + 1, 3) : std::max(gain - 1, 0));
        break;
    }
    case 2:  // antenna
        chooseAntenna(receiver().state().antenna == 0 ? 1 : 0);
        break;
    default: break;
    }
}

void PanelInteraction::pressButtonColumn2(const Rect& column, Point p) {
    const int row = rowAt(column, 3, 4, p.y);
    const int centre = rowCentre(column, row, 4);
    switch (row) {
    case 0:  // output
        receiver().setOutputSelect(receiver().state().outputSelect == 0 ? 1 : 0);
        panel_.outputRestartRequested = 1;
        break;
    case 1: {  // tuning step: the upper half takes the next larger step
        // The sum can be -1 or one past the last step, so the menu mark follows the index the
        // receiver returns.
        const int index = receiver().setTuningStepIndex(receiver().state().tuningStepIndex + (p.y < centre ? 1 : -1)).value;
        host_.markTuningStep(index);
        break;
    }
    case 2:  // automatic I/Q balance
        receiver().setAutoIqBalance(!receiver().state().autoIqBalance);
        break;
    default: break;
    }
}

bool PanelInteraction::clickAt(Point p) {
    // One copy serves the whole click, so a repaint set off by an earlier branch cannot move the
    // rectangles under the later tests.
    const PanelLayout l = panel_.layout();
    bool modeColumn = false;

    if (l.dialRect.strictlyContains(p)) {
        panel_.dialAccum = 0;
        refresh();
        panel_.dialPressPoint = static_cast<uint32_t>(packPoint(p));
    }
    if (l.readoutRect.strictlyContains(p)) stepDigitAt(p);
    if (l.volumeRect.strictlyContains(p)) setVolumeFrom(l.volumeRect, p.y);
    if (l.sMeterRect.strictlyContains(p)) {
        // Toggles between S units (0) and dB (1); any other scale becomes S units.
        const int scale = panel_.levelScale;
        panel_.levelScale = scale + 1 > 1 ? 0 : scale + 1;
    }
    if (l.fButtonRect.strictlyContains(p)) host_.openFrequencyEntry();
    if (l.rButtonRect.strictlyContains(p)) {
        receiver().roundToStep();
        host_.drawReadout();
    }
    if (l.modeColumn1.strictlyContains(p)) {
        pressModeColumn(l.modeColumn1, 0, p);
        modeColumn = true;
    }
    if (l.modeColumn2.strictlyContains(p)) {
        pressModeColumn(l.modeColumn2, kModeDrm, p);
        modeColumn = true;
    }
    // Written on each click, so a drag tunes by the trace only if the last press began there; a
    // dial drag that strays into the spectrum does not.
    panel_.pressInSpectrum = l.spectrumRect.strictlyContains(p) ? 1 : 0;
    if (panel_.pressInSpectrum || l.freqAxisClickRect.strictlyContains(p)) {
        setTuned(spectrumFrequencyAt(p.x));
        refresh();
    }
    if (l.buttonColumn1.strictlyContains(p)) pressButtonColumn1(l.buttonColumn1, p);
    if (l.buttonColumn2.strictlyContains(p)) pressButtonColumn2(l.buttonColumn2, p);
    return modeColumn;
}

void PanelInteraction::dragAt(Point p) {
    const PanelLayout l = panel_.layout();

    if (l.dialRect.strictlyContains(p)) {
        const double dx = p.x - (l.dialRect.left + l.dialRect.right) / 2;
        const double dy = p.y - (l.dialRect.top + l.dialRect.bottom) / 2;
        const int step = stepHz();
        // A small step moves with every mouse message, a 1 kHz step with every tenth.
        panel_.dialAccum += step / 10 + 10;
        // The test is strict: with a 100 Hz step each message adds 20, so the fifth reaches 100
        // and does nothing, and the sixth reaches 120 and tunes.
        if (panel_.dialAccum > step) {
            panel_.dialAccum = 0;
            // A clockwise turn on screen tunes up.
            const bool up = panel_.dialPrevX * dy - panel_.dialPrevY * dx > 0;
            // From (0, -10) above the dial centre to (5, -9) the difference of products is 50,
            // which is positive, so the frequency rises by one step.
            setTuned(static_cast<int64_t>(tuned()) + (up ? step : -step));
        }
        panel_.dialPrevX = dx;
        panel_.dialPrevY = dy;
        refresh();
    }

    const Rect s = l.spectrumRect;
    if (panel_.pressInSpectrum && s.strictlyContains(p)) {
        bool allowed = true;
        if (receiver().state().inputMode == 2) {
            // USBrx: the pass band may not leave the receiver's +-7 kHz.
            const int64_t wd = s.width() - 1;
            const int64_t offset = (p.x - s.left - wd / 2) * static_cast<int64_t>(relaxedLoad(panel_.displaySpanHz)) / wd;
            allowed = offset >= -6999 && offset <= 6999;
        }
        if (allowed) {
            setTuned(spectrumFrequencyAt(p.x));
            refresh();
        }
    }

    if (l.volumeRect.strictlyContains(p)) setVolumeFrom(l.volumeRect, p.y);

    const Rect f = l.filterRect;
    const int bw = panel_.bandwidthHz;
    if (f.strictlyContains(p) && bw > 0) {
        const int w = f.width() - 1;
        const int o = p.x - f.left;
        const int pu = static_cast<int>(w * relaxedLoad(panel_.filter.upperEdgeHz) / bw);
        const int pl = static_cast<int>(w * relaxedLoad(panel_.filter.lowerEdgeHz) / bw);
        // The midpoint decides which edge follows the pointer. With bw 6000, w 600 and edges at
        // 300 and 3000 Hz, pl is 30, pu is 300 and mid is 165: offset 400 moves the upper edge to
        // 4000 Hz, offset 100 the lower edge to 1000 Hz.
        const int mid = (pl + pu) / 2;
        const double edge = static_cast<double>(static_cast<int64_t>(bw) * o / w);
        // FM, AM and AMs keep their lower edge at the carrier (the receiver's rule).
        highlightEnvelope();
        receiver().setPassband(o >= mid ? edge : relaxedLoad(panel_.filter.upperEdgeHz),
                               o <= mid ? edge : relaxedLoad(panel_.filter.lowerEdgeHz));
    }
}

void PanelInteraction::rightDragAt(Point p) {
    const PanelLayout l = panel_.layout();
    if (l.volumeRect.strictlyContains(p)) setVolumeFrom(l.volumeRect, p.y);

    const Rect f = l.filterRect;
    if (!f.strictlyContains(p)) return;
    const MaskRange range = maskBrushRange(p.x - f.left, f.width() - 1, panel_.bandwidthHz,
                                           receiver().state().sampleRate);
    if (range.first == range.last) return;
    // The lower half of the box paints stop band, the upper half pass band.
    highlightEnvelope();
    receiver().paintPassMask(range.first, range.last, p.y - f.top <= f.height() / 2);
}

void PanelInteraction::rightPressAt(Point p) {
    rightDragAt(p);
    const PanelLayout l = panel_.layout();
    if (l.volumeRect.strictlyContains(p)) setVolumeFrom(l.volumeRect, p.y);
    if (l.dialRect.strictlyContains(p)) host_.openFrequencyEntry();

    const Rect s = l.spectrumRect;
    // Takes the whole axis, where a left click takes only its click strip. The frequency is worked
    // out from the old centre before centreOn receives it.
    if (s.strictlyContains(p) || l.freqAxisRect.strictlyContains(p)) {
        // Tune to the pointed frequency and put it in the middle of the band.
        receiver().centreOn(spectrumFrequencyAt(p.x));
        refresh();
    }
}

// Moves one step per call however large delta is; a delta of 0 or below tunes down.
void PanelInteraction::wheelAt(int delta) {
    const int step = stepHz();
    setTuned(static_cast<int64_t>(tuned()) + (delta > 0 ? step : -step));
    refresh();
}

} // namespace kv
