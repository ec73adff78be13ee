#pragma once
// The static face of the front panel: background, dB scales, frequency axis, bandwidth
// scale, mode and push-button columns, read-out with its digit step markers, tuning dial,
// "F" and "R", volume slider, antenna indicator and status text. paintPanel draws all of it
// in one pass; each element also has its own painter, so that a change redraws just that
// element. Every painter takes its own Canvas of the panel's window (they nest inside the
// paint pass) and runs on the GUI thread.
//
// Constructing a PanelPainter makes it the panel's read-out painter, so that every read-out
// refresh of the model (which runs the tuning rule) draws through it.

#include <cstdint>
#include <string_view>

#include "panel/FrontPanel.h"
#include "platform/gui/Canvas.h"

namespace kv {

class PanelPainter {
public:
    explicit PanelPainter(FrontPanel& panel);
    ~PanelPainter();
    PanelPainter(const PanelPainter&) = delete;
    PanelPainter& operator=(const PanelPainter&) = delete;

    // The whole panel, as the window's paint pass (validates the window).
    void paintPanel();
    // Invalidates the panel with erase, then paints it at once.
    void repaintNow();

    // Element painters. Rectangles are client pixels from the panel's layout.
    // drawDbScale draws on the canvas of the pass it belongs to.
    void drawDbScale(Canvas& canvas, const Rect& rect, int divisions, int offsetDb);
    // spanKHz < 0: a two-sided axis of |spanKHz| kHz around the centre frequency.
    void drawFreqAxis(const Rect& rect, int spanKHz);
    void drawBandwidthScale(const Rect& rect, int kHz);
    // Rows from the bottom up; the lamp of row `selected` is lit (none when out of range).
    void drawModeColumn(const Rect& rect, const char (*names)[kModeNameBytes], int selected,
                        int count);
    void drawButtonColumn(const Rect& rect, const char* const* labels, int count);
    void drawDial(const Rect& rect, double angleRad);
    // Runs the panel's tuning rule, then draws the tuned frequency and the axis.
    void drawReadout(const Rect& rect);
    void drawTextButton(const Rect& rect, std::string_view text);
    void drawVolumeSlider(const Rect& rect, double volume);
    void drawAntennaIndicator();

    // Both mode columns (selection from the settings `mode`) and both push-button columns
    // (the panel's labels), as the paint pass draws them.
    void drawModeColumns();
    void drawButtonColumns();

private:
    // The read-out as it is tuned now (the tuning rule does not run).
    void paintReadout(const Rect& rect);

    FrontPanel& panel_;
};

} // namespace kv
