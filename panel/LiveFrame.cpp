#include "panel/LiveFrame.h"

#include "panel/FrontPanel.h"

namespace kv {

void paintDisplayFrame(FrontPanel& panel, const DisplayFrame& frame, DisplayFrameCursor& painted) {
    // A slot of the mailbox may still hold a part of an older frame than the one shown:
    // only a later frame number (modulo 2^32) is new.
    auto fresh = [](uint32_t made, uint32_t& shown) {
        if (made == 0 || static_cast<int32_t>(made - shown) <= 0) return false;
        shown = made;
        return true;
    };
    if (fresh(frame.iq.frame, painted.iq)) panel.drawIqDisplay(frame.iq.samples);
    if (fresh(frame.panadapter.frame, painted.panadapter))
        panel.drawPanadapter(frame.panadapter.spectrum, frame.panadapter.alertKind,
                             frame.panadapter.inputLevel, frame.panadapter.tuningError);
    if (fresh(frame.output.frame, painted.output))
        panel.drawOutputSpectrum(frame.output.spectrum, frame.output.agcGain,
                                 frame.output.signalLevel);
    if (fresh(frame.polar.frame, painted.polar)) panel.drawPolarScope(frame.polar.points);
}

} // namespace kv
