/*
 * Lets a test drive a real dialog and check afterwards which handler calls it received and in what
 * order. The handlers append to one shared log, and those for commands and scrolling then run a
 * callback if the test has set one. A test creates the dialog from the template at the end,
 * addresses controls by the ids defined before it, and compares the log or counts its entries.
 */
#pragma once
// What the dialog tests share: a dialog whose handlers record what they receive, and a
// template with one control of every kind the program's dialogs use.

#include "platform/dialog/Dialog.h"
#include "tests/platform/gui/GuiTestSupport.h"

#include <QGuiApplication>
#include <QWindow>

#include <string>
#include <vector>

namespace kv::test {

// A handler fills only the fields it has values for and the rest stay 0, so a timer with id 5
// equals {"timer", 5, 0, 0} in a comparison.
struct DialogEvent {
    std::string what;
    int a = 0;
    int b = 0;
    int c = 0;
    friend bool operator==(const DialogEvent&, const DialogEvent&) = default;
};

class RecordingDialog : public Dialog {
public:
    // Destroys here, while the overrides and the log still exist. Once the base destructor runs, a
    // virtual call no longer reaches onDestroy below.
    ~RecordingDialog() override { destroy(); }
    std::vector<DialogEvent> log;
    // Read when onInitDialog runs, so it must be set before that. The "init" entry is logged even
    // when initialisation is refused.
    bool refuseInit = false;
    // Called from onCommand after logging, for tests that react to a command.
    std::function<void(int, int)> commandAction;
    std::function<void(int, int, int)> onScrolled;

    size_t seen(const std::string& what) const {
        size_t n = 0;
        for (const DialogEvent& e : log) n += e.what == what;
        return n;
    }
    // Returns copies in order of arrival, so the result stays as it is while the log grows.
    std::vector<DialogEvent> commands() const {
        std::vector<DialogEvent> out;
        for (const DialogEvent& e : log)
            if (e.what == "command") out.push_back(e);
        return out;
    }

protected:
    bool onInitDialog() override {
        log.push_back({"init"});
        return !refuseInit;
    }
    void onDestroy() override { log.push_back({"destroy"}); }
    void onCommand(int id, int code) override {
        log.push_back({"command", id, code});
        // The entry is already in the log, so the action can find its own command there, and
        // whatever it triggers is logged after it.
        if (commandAction) commandAction(id, code);
    }
    void onTimer(int id) override { log.push_back({"timer", id}); }
    void onScroll(int id, int code, int position) override {
        log.push_back({"scroll", id, code, position});
        if (onScrolled) onScrolled(id, code, position);
    }
    // The parameter is narrowed to int, so a pointer or other 64-bit value cannot be compared in
    // full.
    void onMessage(int message, intptr_t param) override { log.push_back({"message", message, static_cast<int>(param)}); }
    void onPaint() override { log.push_back({"paint"}); }
};

// The window system's window of a dialog, found by its title.
inline QWindow* windowTitled(const std::string& title) {
    // Hidden windows are skipped even if the title matches; the first visible match wins.
    for (QWindow* w : QGuiApplication::topLevelWindows())
        if (w->isVisible() && w->title() == QString::fromStdString(title)) return w;
    return nullptr;
}

// Each id is distinct, so a logged id points to one control. The enum is unscoped so that ids pass
// as plain int.
enum : int {
    kOk = 6703,
    kCancel = 6704,
    kCenterEdit = 6701,
    kPortList = 6702,
    kGainEdit = 6708,
    kPlus = 6740,
    kXY = 6709,
    kTime = 6800,
    kTxMute = 6801,
    kAutoCheck = 6900,
    kAutoRadioA = 6901,
    kAutoRadioB = 6902,
    kInfo = 6712,
    kNotice = 6850,
    kLink = 1171,
    kListBox = 6990,
    kPosition = 6991,
    kIcon = 6992,
    kFlash = 6713,
    kLabel = 6995,
    kUpper = 6996,
};

// The top row is red then blue, the bottom row blue then red, so an icon mirrored in one direction
// looks different.
inline const char* const kTestIconRows[] = {"ab", "ba"};
inline constexpr IconColor kTestIconPalette[] = {{'a', {255, 0, 0}}, {'b', {0, 0, 255}}};
inline constexpr IconTemplate kTestIcon{"Test", 2, 2, kTestIconPalette, kTestIconRows};

// Modelled on the configuration dialog: every kind of control once, in dialog units.
inline constexpr ControlTemplate kAllKindsControls[] = {
    {ControlKind::GroupBox, -1, "Center freq. Hz", 5, 125, 68, 28},
    {ControlKind::DefPushButton, kOk, "OK", 230, 190, 70, 20},
    {ControlKind::PushButton, kCancel, "Cancel", 155, 190, 70, 20},
    {ControlKind::Edit, kCenterEdit, "", 10, 135, 58, 13, NumbersOnly},
    {ControlKind::DropDownList, kPortList, nullptr, 10, 105, 60, 61},
    {ControlKind::Edit, kGainEdit, "", 190, 59, 50, 11},
    {ControlKind::PushButton, kPlus, " + ", 270, 60, 25, 11},
    {ControlKind::RadioButton, kXY, "I&&Q xy", 90, 111, 49, 11},
    {ControlKind::RadioButton, kTime, "I&&Q time", 90, 135, 49, 11},
    {ControlKind::CheckBox, kTxMute, "TX MUTE", 90, 165, 49, 11},
    {ControlKind::AutoCheckBox, kAutoCheck, "auto", 90, 180, 49, 11},
    {ControlKind::AutoRadioButton, kAutoRadioA, "A", 150, 150, 30, 11},
    {ControlKind::AutoRadioButton, kAutoRadioB, "B", 150, 165, 30, 11},
    {ControlKind::Edit, kInfo, "", 160, 135, 105, 12, ReadOnly | Disabled},
    {ControlKind::Edit, kNotice, "", 10, 2, 140, 40, MultiLine | ReadOnly},
    {ControlKind::Static, kLink, "www", 160, 2, 60, 8, Notify},
    {ControlKind::Static, kLabel, "sample && delay", 160, 12, 60, 8},
    {ControlKind::ListBox, kListBox, nullptr, 230, 100, 60, 40},
    {ControlKind::ScrollBar, kPosition, nullptr, 10, 170, 60, 10},
    {ControlKind::Icon, kIcon, nullptr, 280, 2, 10, 10, 0, &kTestIcon},
    {ControlKind::PushButton, kFlash, "->FLASH", 10, 50, 40, 12, Hidden},
    {ControlKind::Edit, kUpper, "", 80, 50, 60, 12, UpperCase | AlignRight},
};

// OK reaches furthest, to 230 + 70 = 300 across and 190 + 20 = 210 down, so 304 by 215 holds every
// control.
inline constexpr DialogTemplate kAllKinds{
    "AllKinds", "Kalvendor configuration", 304, 215, {8, "MS Sans Serif"}, kAllKindsControls};

} // namespace kv::test
