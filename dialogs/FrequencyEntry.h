#pragma once
// The frequency entry keypad "Select Frequency": a small modeless dialog, owned by the main
// window, in which the user types a frequency in kHz and tunes the receiver to it. While it
// is open, Enter (tune and close), Escape (close) and Delete (empty the field) work wherever
// the program has the keyboard focus.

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

// Opens the keypad, or brings the open one to the front; `panel` is what it tunes from now
// on. `typed` (the digit whose key opened it) is added to the field, with the caret after
// it; the "F" button and the dial open it with nothing typed. Returns the dialog, or
// nullptr when it could not be created.
Dialog* openFrequencyEntry(GuiApplication* instance, const DialogTemplate& dialogTemplate,
                           const Window* owner, FrontPanel& panel, std::string_view typed = {});
// The open keypad, or nullptr while it is closed.
Dialog* frequencyEntryDialog();
// Closes the keypad if it is open and frees it (the program's shutdown, before the GUI goes).
void closeFrequencyEntry();

} // namespace kv
