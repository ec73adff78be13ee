#pragma once
// Mouse actions on the drawn front panel turned into receiver changes: tuning by the
// read-out digits, the dial, the panadapter and the wheel; the mode buttons; the push
// buttons for attenuator, IF gain, antenna, output, tuning step and I/Q balance; the
// volume slider; dragging the pass-band edges and painting the pass mask by hand; the "F"
// and "R" buttons. Points are client coordinates; every hit test is strict on all four
// sides. The areas are the panel's layout of its last paint. Main thread only.

#include <cstdint>

#include "platform/gui/Geometry.h"
#include "receiver/SetResult.h"

namespace kv {

class FrontPanel;
class PanelHost;
class Receiver;

// The mask entries [first, last) the hand-painting brush covers at offset `offset`
// pixels into a filter box `width` pixels wide (its inner width), for a bandwidth `bwHz`
// shown across it at `sampleRate`. Empty (first == last) when nothing is painted: the
// brush reaches bin 0, or the rate or width is not positive. last never passes the end of
// the 4096-bin mask.
struct MaskRange {
    int first = 0;
    int last = 0;
};
MaskRange maskBrushRange(int offset, int width, int32_t bwHz, int32_t sampleRate);

class PanelInteraction {
public:
    PanelInteraction(FrontPanel& panel, PanelHost& host) : panel_(panel), host_(host) {}

    // The left-button press; true when it lay inside one of the two mode columns.
    bool clickAt(Point p);
    // The read-out digit step alone: the digit under the pointer, up in the upper half,
    // down in the lower half.
    void stepDigitAt(Point p);
    bool isInReadout(Point p) const;
    // Whether the output selection changed since the last call (then cleared).
    bool takeOutputRestart();
    // Chooses a demodulation mode as its button does, with the mode's default pass band
    // (`passbandHz` 0), the edges kept (-1), or a pass band that wide in Hz: both sidebands
    // of the carrier for FM, AM, AMs and C-QAM, above the lower edge for the others,
    // fitted to the mode's filter box (receiver/Receiver.h setMode says the rules).
    SetResult<int32_t> chooseMode(int mode, int32_t passbandHz);
    // Sets the attenuator (0, 1 = 10 dB, 2 = 20 dB) as its button does.
    void chooseAttenuator(int index);
    // Sets the IF gain (0 .. 3) as its button does: sent, the dB scales redrawn, the
    // tuning's transients reset.
    void chooseIfGain(int index);
    // Switches to antenna 0 or 1 as its button does.
    void chooseAntenna(int antenna);
    // The tuned frequency floored to a multiple of the tuning step.
    void alignToStep();
    // The mouse moved with the left button held.
    void dragAt(Point p);
    void rightPressAt(Point p);
    // The mouse moved with the right button held.
    void rightDragAt(Point p);
    // One wheel message: one tuning step up for a positive delta, one down otherwise.
    void wheelAt(int delta);

private:
    int32_t tuned() const;
    int32_t stepHz() const;
    Receiver& receiver() const;
    // The receiver's tuning rule on `hz`.
    void setTuned(int64_t hz);
    // After a change of the tuned frequency: read-out (which retunes) and dial.
    void refresh();
    void setVolumeFrom(const Rect& slider, int y);
    void pressModeColumn(const Rect& column, int firstMode, Point p);
    void pressButtonColumn1(const Rect& column, Point p);
    void pressButtonColumn2(const Rect& column, Point p);
    void sendControlsForced();
    // The panadapter frequency under x, from the band centre.
    int32_t spectrumFrequencyAt(int x) const;
    // Before a pass band change: the envelope shows white for its next redraws.
    void highlightEnvelope();

    FrontPanel& panel_;
    PanelHost& host_;
};

} // namespace kv
