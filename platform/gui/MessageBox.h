#pragma once
// Message boxes: a text, a caption, button and icon flags (MB_OK, MB_YESNO, MB_ICONWARNING
// ...) and the answer as an ID value (IDOK, IDYES ...). Tests install a responder that sees every box and
// answers it, so no test ever blocks on a modal box.

#include <functional>
#include <string>

namespace kv {

class Dialog;
class Window;

// Buttons (low nibble) and icon (next nibble); combine one of each with |.
enum MessageBoxFlags : unsigned {
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4,
    MB_RETRYCANCEL = 0x5,
    MB_ICONERROR = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONWARNING = 0x30,
    MB_ICONINFORMATION = 0x40,
};

// Answers.
enum MessageBoxAnswer : int { IDOK = 1, IDCANCEL = 2, IDRETRY = 4, IDYES = 6, IDNO = 7 };

struct MessageBoxRequest {
    const Window* owner;  // nullptr: no owner (or the dialog below)
    std::string text;
    std::string caption;
    unsigned flags;
    const Dialog* ownerDialog = nullptr;  // a dialog as the owner (platform/dialog/Dialog.h)
};

// Shows a modal box and returns the answer. Safe to call from any thread: off the GUI
// thread it is shown on the GUI thread and the caller waits for the answer.
int messageBox(const Window* owner, const std::string& text, const std::string& caption,
               unsigned flags);

// Installs (or, with an empty function, removes) the responder. While one is installed no
// box is shown: the responder gets every request and its return value is the answer.
using MessageBoxResponder = std::function<int(const MessageBoxRequest&)>;
void setMessageBoxResponder(MessageBoxResponder responder);

// A shutdown closes every open box as if its Cancel button were chosen (No where it has
// none, OK for a box with OK alone) and from then on answers every box that way without
// showing it (see platform/gui/ModalLoops.h).

// Shows "\"expr\" in file file, line line" captioned "Assertion Failed" (warning icon, no
// owner) and ends the process at once with exit code -1: no unwinding, no saving.
[[noreturn]] void reportAssertion(const char* expression, const char* file, int line);

} // namespace kv
