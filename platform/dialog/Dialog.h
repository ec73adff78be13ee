#pragma once
// The dialog base. A dialog is a window built from a DialogTemplate: its child controls are
// addressed by their template identifier, and what the user does with them arrives as the
// command handler with the control's identifier and a notification code. Subclasses override the handlers they need; every
// handler and every member function runs on the GUI thread, except the posting functions
// by handle at the end of this file, which work from any thread.
//
// A modeless dialog lives from create() until destroy(), its close box (onClose), or the
// destruction of its owner window, whichever comes first; onDestroy runs once in each case.
// A modal dialog lives inside runModal() until endDialog().

#include "platform/core/Outcome.h"
#include "platform/dialog/DialogTemplate.h"
#include "platform/gui/Geometry.h"
#include "platform/gui/IconTemplate.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace kv {

class Window;

using DialogHandle = uint32_t;
inline constexpr DialogHandle kNoDialog = 0;

// Notification codes that come with onCommand.
enum ControlNotification : int {
    BN_CLICKED = 0,       // push, check and radio buttons
    STN_CLICKED = 0,      // static text with ControlStyle::Notify
    CBN_SELCHANGE = 1,    // drop-down list: the user picked another entry
    CBN_SELENDOK = 9,     // drop-down list: the user confirmed a choice
    LBN_SELCHANGE = 1,    // list box
    LBN_DBLCLK = 2,       // list box
    EN_CHANGE = 0x300,    // edit: the user changed the text
};

// Commands the dialog keys send: Enter sends the first default push button of the template
// (IDOK when there is none), Escape sends IDCANCEL.
inline constexpr int kDialogOk = 1;
inline constexpr int kDialogCancel = 2;

// Scroll bar requests that come with onScroll.
enum ScrollCode : int {
    SB_LINELEFT = 0,
    SB_LINERIGHT = 1,
    SB_PAGELEFT = 2,
    SB_PAGERIGHT = 3,
    SB_THUMBPOSITION = 4,  // the thumb was released at `position`
    SB_THUMBTRACK = 5,     // the thumb is being dragged, now at `position`
    SB_LEFT = 6,
    SB_RIGHT = 7,
};

namespace detail {
struct DialogImpl;
}

class Dialog {
public:
    Dialog();
    // Destroys the dialog if it still exists (running Dialog's own onDestroy, not the
    // subclass's: a subclass whose onDestroy matters calls destroy() in its destructor).
    virtual ~Dialog();
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;

    // Builds the dialog from `dialogTemplate`, owned by `owner` (nullptr: no owner), not yet
    // shown; onInitDialog runs inside. An owned dialog stays in front of its owner and goes
    // away with it. False when onInitDialog refused (then the dialog does not exist) or when
    // the dialog exists already.
    bool create(const DialogTemplate& dialogTemplate, const Window* owner);
    // Builds, shows and runs the dialog modally: returns the value given to endDialog, or
    // -1 when it could not be created. The owner takes no input meanwhile.
    int runModal(const DialogTemplate& dialogTemplate, const Window* owner);
    // Ends a modal dialog with `result` (destroying it); destroys a modeless one.
    void endDialog(int result);
    // Runs onDestroy, then removes the dialog from the screen. Harmless when gone.
    void destroy();
    bool exists() const;
    DialogHandle handle() const;

    void show(int showCommand);
    // Shows the dialog if hidden, restores it if minimized, raises it and makes it the
    // active window.
    void bringToFront();
    // Shows the dialog if hidden and raises it above the other windows without making it
    // the active window: the keyboard focus stays where the user is typing.
    void raiseWithoutFocus();
    // True while the dialog is the active window (the one the keyboard types into).
    bool isActive() const;

    // Outer rectangle in screen pixels, frame included.
    Rect windowRect() const;
    // Client rectangle: (0, 0) to the client area's size.
    Rect clientRect() const;
    // Moves the dialog's outer top-left corner to (x, y), screen pixels, without resizing.
    void moveTo(int x, int y);
    void setTitle(std::string_view title);
    std::string title() const;
    void setIcons(const IconTemplate& big, const IconTemplate& small);

    // The dialog font's base units in pixels: average character width and height.
    int baseUnitX() const;
    int baseUnitY() const;

    // --- Controls by identifier. An unknown identifier is ignored (getters: empty, 0, -1) ---
    bool hasControl(int id) const;
    // Rectangle of the control in client pixels.
    Rect controlRect(int id) const;
    void setText(int id, std::string_view text);
    std::string text(int id) const;
    // The control's hint from the template; empty when it has none.
    std::string toolTip(int id) const;
    void enable(int id, bool enabled);
    bool isEnabled(int id) const;
    void showControl(int id, bool visible);
    bool isVisible(int id) const;
    // True when the control shows the whole of its text as it is laid out now: a one-line
    // edit without scrolling it, a multi-line edit without wrapping a line, a static text
    // within its rectangle (other kinds: true).
    bool textFits(int id) const;
    void setFocus(int id);
    // Identifier of the control with the keyboard focus; 0 when none has it.
    int focusedControl() const;
    // Edit: selects its text from character `first` to before `last` (-1: to the end).
    void selectText(int id, int first = 0, int last = -1);
    // Check and radio buttons.
    void check(int id, bool checked);
    bool isChecked(int id) const;
    // Push buttons: held down by the mouse (or the space bar), or set so by setHeldDown.
    bool isHeldDown(int id) const;
    void setHeldDown(int id, bool down);
    // Clicks a button (or a notifying static text) as the user does: the click is reported
    // to onCommand before this returns.
    void click(int id);
    // Turns a static text into a link: text in (0, 0, 192), underlined while the pointer is
    // over it, a hand pointer, and a click reports STN_CLICKED.
    void makeHyperlink(int id);

    // Drop-down lists and list boxes. Entries are numbered from 0.
    int addString(int id, std::string_view text);  // index of the new entry
    void resetContent(int id);
    int count(int id) const;
    void select(int id, int index);  // -1 clears the selection
    int selection(int id) const;     // -1 when none
    std::string itemText(int id, int index) const;
    // Picks an entry as the user does, with the notifications the user's choice sends.
    void choose(int id, int index);
    // Opens or closes a drop-down list's list of entries, as a click on its arrow does.
    void showList(int id, bool open);
    // True while the list of entries of one of the dialog's drop-down lists is open.
    bool isListOpen() const;

    // Scroll bars.
    void setScrollRange(int id, int minimum, int maximum);
    void setScrollPage(int id, int page);
    void setScrollPos(int id, int position);
    int scrollPos(int id) const;
    // Moves the scroll bar as the user does: the request is reported to onScroll.
    void scrollAction(int id, int code, int position = 0);

    // Timer `id` calls onTimer(id) every `periodMs` milliseconds until killTimer; setting
    // an existing id restarts it.
    void setTimer(int id, int periodMs);
    void killTimer(int id);

    // Asks the dialog to close, as its close box does: runs onClose now.
    void close();
    // Queue a command, a private message or a paint request for the dialog.
    void postCommand(int command, int code = BN_CLICKED);
    void postMessage(int message, intptr_t param);
    void requestPaint();

protected:
    // Return false to refuse creation.
    virtual bool onInitDialog() { return true; }
    virtual void onDestroy() {}
    // The close box and close() come here; the default destroys the dialog.
    virtual void onClose() { destroy(); }
    virtual void onCommand(int /*id*/, int /*code*/) {}
    virtual void onTimer(int /*id*/) {}
    virtual void onScroll(int /*id*/, int /*code*/, int /*position*/) {}
    virtual void onMessage(int /*message*/, intptr_t /*param*/) {}
    // A posted paint request: refresh what the dialog shows.
    virtual void onPaint() {}

private:
    friend struct detail::DialogImpl;
    std::unique_ptr<detail::DialogImpl> impl_;
};

// Posting by handle, from any thread. False when no such dialog exists (as a number, a
// handle stays valid after its dialog is gone; posting to it then does nothing).
bool postDialogCommand(DialogHandle dialog, int command, int code = BN_CLICKED);
bool postDialogMessage(DialogHandle dialog, int message, intptr_t param);
bool postDialogPaint(DialogHandle dialog);
// Sets the text of control `id` on the GUI thread; the text is copied at the call.
bool postDialogText(DialogHandle dialog, int id, std::string text);

// A message box owned by `owner` (it stays above the dialog), as messageBox() of
// platform/gui/MessageBox.h; a responder sees the dialog as the request's ownerDialog.
int messageBox(const Dialog& owner, const std::string& text, const std::string& caption, unsigned flags);
// The boxes of an outcome, one after the other, owned by `owner` (as showNotices() of
// platform/gui/ShowNotices.h does for a window).
void showNotices(const Dialog& owner, const Outcome& outcome);

// The box of a modeless dialog that could not be created: "Error x%x" with `error` (an
// errno value), captioned "CreateDialog", with the warning icon and no owner.
Notice dialogCreationNotice(int error);

// The desktop's rectangle (the primary screen), screen pixels.
Rect screenRect();

// Pixels of `units` horizontal or vertical dialog units for base units `base`.
inline int dialogUnitsToPixelsX(int units, int baseX) { return mulDiv(units, baseX, 4); }
inline int dialogUnitsToPixelsY(int units, int baseY) { return mulDiv(units, baseY, 8); }

} // namespace kv
