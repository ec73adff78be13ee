#pragma once
// The live displays of the front panel, drawn on the GUI thread from the display frame
// of each processed buffer: the panadapter (spectrum, pass band, grid, marker, alert texts, input
// level bar), the filter box (output spectrum, filter envelope, AGC bar), the S-meter with
// its scales and the tuning indicator, the polar scope of C-QAM and the auxiliary I/Q
// display in place of the tuning dial. The filter envelope is drawn when the pass band
// changed.
//
// Each display takes its own Canvas of the panel's window for the rectangle it changes,
// so only that rectangle is shown anew; nothing is allocated per frame (the point buffers
// are the panel's and this object's). Constructing a LivePainter installs it as the
// panel's live displays.

#include <cstdint>

#include "panel/FrontPanel.h"
#include "panel/render/PanelPainter.h"

namespace kv {

class LivePainter final : public LiveDisplays {
public:
    // `statics` draws the antenna indicator when the antenna changed.
    LivePainter(FrontPanel& panel, PanelPainter& statics);
    ~LivePainter() override;
    LivePainter(const LivePainter&) = delete;
    LivePainter& operator=(const LivePainter&) = delete;

    // spectrum: 4096 bins, bin 0 at the centre frequency; alertKind 0 normal, 1 overload,
    // 2 transmitter detected; inputLevel 0 .. 32767; tuningError in Hz.
    void drawPanadapter(const ComplexD* spectrum, int32_t alertKind, int32_t inputLevel,
                        double tuningError) override;
    // spectrum: 4096 bins of the demodulated output.
    void drawOutputSpectrum(const ComplexD* spectrum, double agcGain, double signalLevel) override;
    // 2048 (first, second) pairs in -1 .. 1; the first 1024 are drawn as spokes.
    void drawPolarScope(const ComplexD* vectorPoints) override;
    // 2048 raw samples, full scale +-32767.
    void drawIqDisplay(const ComplexD* iq) override;
    // 4096 bins of the filter response.
    void drawEnvelope(const ComplexD* response) override;
    // The S-meter in `rect` with the needle at `levelDb` (0 .. 110).
    void drawSMeter(const Rect& rect, int levelDb);

private:
    // The filter-box columns of a 4096-bin block: one point per column, at the highest of
    // `level(j)` (in box heights x 100) over the bins the column covers.
    template <class Level>
    int filterBoxTrace(const Rect& box, Level level, Point* out) const;

    FrontPanel& panel_;
    PanelPainter& statics_;
    Point envelope_[PointBuffer::kCapacity];  // this frame's copy of the filter envelope
};

} // namespace kv
