#pragma once
// The tuning step of the frequency entry keypad, shared by its "Tune" button and Enter:
// from the typed kHz to the tuned frequency, the centre asked of the tuning plan, and the
// panel re-tuned.

#include <cstdint>
#include <optional>
#include <string_view>

#include "receiver/TuneRule.h"

namespace kv {

class FrontPanel;

// The tuned frequency in Hz for a text in kHz, read in single precision as "%f" reads it and
// rounded as the keypad always has: kHz x 1000 + 0.0005, truncated. Nothing for text that
// holds no number, or a number no frequency can be (not finite, or beyond +-2 GHz).
std::optional<int32_t> tunedHzFromKilohertz(std::string_view text);

// requestedCenterHz, the centre the keypad asks of the tuning plan, is the receiver's
// (receiver/TuneRule.h).

// Tunes to the frequency in `text` (kHz): the receiver takes it (receiver/Receiver.h
// setFrequency: the plan entry at or below the requested centre) and the panel re-applies
// it, which refreshes the read-out and sends the receiver link its new oscillator
// frequency, forced. Text that gives no frequency leaves the tuning unchanged (false).
bool tuneTo(FrontPanel& panel, std::string_view text);
// The same for a frequency in Hz (the remote control's way in).
void tuneToHz(FrontPanel& panel, int32_t tunedHz);

} // namespace kv
