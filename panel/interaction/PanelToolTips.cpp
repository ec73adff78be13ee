/*
 * Finds the hint text for a mouse position on the front panel. The point is tested against the
 * layout's areas one after another, and the first area that contains it decides the answer. Single
 * controls return their text at once; the four button columns first turn the height of the point
 * into a row, which then indexes a table of texts. Nothing is stored between calls, and the texts
 * are string literals, so a returned view stays valid for the whole run.
 */
#include "panel/interaction/PanelToolTips.h"

#include "panel/interaction/ButtonRows.h"

namespace kv {

namespace {

// By mode number (0 FM .. 9 AMs), the buttons' order from the bottom of the first column.
constexpr std::string_view kModeTips[] = {
    "FM: narrow-band frequency modulation, for repeaters and utility stations; click to choose",
    "AM: amplitude modulation, for broadcast stations; click to choose",
    "USB: upper sideband, for voice above 10 MHz and for data modes; click to choose",
    "LSB: lower sideband, for amateur voice below 10 MHz; click to choose",
    "CW: Morse telegraphy, heard as a tone; click to choose",
    "DRM: passes a digital broadcast's 10 kHz block on to a decoder program; click to choose",
    "C-QAM: AM stereo (C-QUAM), left and right on the two channels; click to choose",
    "UBs: synchronous AM from the upper sideband alone, against interference below; click to choose",
    "LBs: synchronous AM from the lower sideband alone, against interference above; click to choose",
    "AMs: synchronous AM locked to the carrier, against fading distortion; click to choose",
};

// Push buttons by row from the bottom.
constexpr std::string_view kColumn1Tips[] = {
    "Attenuator: upper half less, lower half more attenuation (0, 10, 20 dB)",
    "IF gain: upper half raises it, lower half lowers it (-10, 0, +20, +40 dB)",
    "Antenna: click to switch between ANT 1 and ANT 2 (also the Antenna menu)",
};
// The row found in the column indexes this table directly, so it must keep as many entries as the
// row count of 3 passed to rowAt, in the order of the buttons from the bottom up.
constexpr std::string_view kColumn2Tips[] = {
    "Output: click to play on OUT 1 or OUT 2 of the configuration",
    "Tuning step of the wheel, the dial and R: upper half larger, lower half smaller (also the TS menu)",
    "Automatic I/Q balance (AIQB): click to switch it on or off; it removes mirror images",
};

} // namespace

std::string_view panelToolTip(const PanelLayout& l, Point p) {
    if (l.antennaIndicator.strictlyContains(p)) return "The antenna in use: blue for ANT 1, red for ANT 2";
    if (l.fButtonRect.strictlyContains(p))
        return "Opens the Select Frequency keypad to type a frequency in kHz (or type a digit)";
    if (l.rButtonRect.strictlyContains(p)) return "Rounds the tuned frequency to the tuning step";
    if (l.readoutRect.strictlyContains(p))
        return "Tuned frequency in Hz: click a digit's upper half to raise it, its lower half to lower it; "
               "type a digit to enter one";
    if (l.sMeterRect.strictlyContains(p)) return "S-meter, the signal level: click to switch between S units and dB";
    if (l.dialRect.strictlyContains(p))
        return "Tuning dial: drag around it to tune by the step, clockwise up; right-click for the keypad";
    if (l.volumeRect.strictlyContains(p)) return "Volume: click or drag";
    if (l.modeColumn1.strictlyContains(p)) {
        // A negative row means that the point is inside the column but on no button; the empty
        // view then shows no hint, and the check also keeps the table index valid.
        const int row = rowAt(l.modeColumn1, 5, 6, p.y);
        return row >= 0 ? kModeTips[row] : std::string_view{};
    }
    if (l.modeColumn2.strictlyContains(p)) {
        const int row = rowAt(l.modeColumn2, 5, 6, p.y);
        // The second column continues the mode numbers where the first ends: its row 0 is mode 5
        // (DRM) and its row 4 is mode 9 (AMs), the last entry of the table.
        return row >= 0 ? kModeTips[5 + row] : std::string_view{};
    }
    if (l.buttonColumn1.strictlyContains(p)) {
        const int row = rowAt(l.buttonColumn1, 3, 4, p.y);
        return row >= 0 ? kColumn1Tips[row] : std::string_view{};
    }
    if (l.buttonColumn2.strictlyContains(p)) {
        const int row = rowAt(l.buttonColumn2, 3, 4, p.y);
        return row >= 0 ? kColumn2Tips[row] : std::string_view{};
    }
    if (l.spectrumRect.strictlyContains(p))
        return "Panadapter: click or drag to tune, right-click to tune and centre the band; the wheel tunes by the step";
    if (l.freqAxisClickRect.strictlyContains(p)) return "Frequency in kHz: click to tune there";
    if (l.filterRect.strictlyContains(p))
        return "Filter box: drag a pass-band edge with the left button, paint the pass band with the right";
    if (l.bandwidthScaleRect.strictlyContains(p)) return "Audio frequency in kHz; the BWidth menu sets the span";
    if (l.spectrumScaleRect.strictlyContains(p) || l.filterScaleRect.strictlyContains(p)) return "Level in dB";
    // A point exactly on the border of an area also ends here if no other area holds it, since the
    // tests are strict.
    return {};
}

} // namespace kv
