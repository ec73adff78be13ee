#pragma once
// The GUI thread's side of the display frames: the parts of a frame that are newer than
// the ones painted last go to the panel's live displays, in the order the receive chain
// makes them (I/Q display, panadapter, output spectrum with the S-meter, polar scope).

#include "dsp/receive/DisplayFrame.h"

namespace kv {

class FrontPanel;

void paintDisplayFrame(FrontPanel& panel, const DisplayFrame& frame, DisplayFrameCursor& painted);

} // namespace kv
