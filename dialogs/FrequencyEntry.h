#pragma once
// The frequency entry keypad "Select Frequency": a small modeless dialog, owned by the main
// window, in which the user types a frequency in kHz and tunes the receiver to it. While it
// is open, Enter (tune and close), Escape (close) and Delete (empty the field) work wherever
// the program has the keyboard focus.

#include <cstdint>
#include <optional>
#include <string_view>

namespace kv {

class Dialog;
struct DialogTemplate;
class FrontPanel;
class GuiApplication;
class Window;

// The private message the key hook posts to the dialog for Enter and Escape; the key is
// its parameter.
inline constexpr int kFrequencyKeyMessage = 1026;

// The tuned frequency in Hz for a text in kHz, read in single precision as "%f" reads it and
// rounded as the keypad always has: kHz x 1000 + 0.0005, truncated. Nothing for text that
// holds no number, or a number no frequency can be (not finite, or beyond +-2 GHz).
std::optional<int32_t> tunedHzFromKilohertz(std::string_view text);

// The centre frequency asked of the tuning plan for a tuned frequency: 1 kHz above a
// quarter of the sample rate below it, so that the tuned frequency lies in the upper half
// of the received band.
int32_t requestedCenterHz(int32_t tunedHz, int32_t sampleRate);

// Tunes to the frequency in `text` (kHz): the tuned frequency and the plan entry at or
// below the requested centre go into the settings and the panel re-applies them, which
// refreshes the read-out and sends the receiver its new oscillator frequency. Text that
// gives no frequency leaves the tuning unchanged (false).
bool tuneTo(FrontPanel& panel, std::string_view text);

// Opens the keypad, or brings the open one to the front; `panel` is what it tunes from now
// on. Returns the dialog, or nullptr when it could not be created.
Dialog* openFrequencyEntry(GuiApplication* instance, const DialogTemplate& dialogTemplate,
                           const Window* owner, FrontPanel& panel);
// The open keypad, or nullptr while it is closed.
Dialog* frequencyEntryDialog();
// Closes the keypad if it is open and frees it (the program's shutdown, before the GUI goes).
void closeFrequencyEntry();

} // namespace kv
