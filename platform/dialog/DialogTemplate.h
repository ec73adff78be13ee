#pragma once
// Dialog resources as data: a dialog's caption, size and font and the list of its controls,
// every position and size in dialog units. A dialog unit is a quarter of the dialog font's
// average character width horizontally and an eighth of its height vertically, so a
// template keeps its proportions whatever font and screen it meets. The tables live in
// resources/dialogs/; Dialog builds the window from one.

#include "platform/gui/IconTemplate.h"

#include <span>

namespace kv {

enum class ControlKind {
    PushButton,
    DefPushButton,    // a push button drawn as the default one
    Edit,
    Static,           // a text label
    GroupBox,         // a titled frame drawn behind the controls it surrounds
    CheckBox,         // the program sets the check mark; a click only reports
    AutoCheckBox,     // a click toggles the check mark, then reports
    RadioButton,      // the program sets the mark; a click only reports
    AutoRadioButton,  // a click marks this one, clears the others of the dialog, then reports
    DropDownList,     // a combo box whose list is chosen from, not typed into
    ListBox,
    ScrollBar,        // horizontal unless ControlStyle::Vertical
    Icon,             // a static picture: ControlTemplate::icon
};

// Style bits of a control; combine with |.
enum ControlStyle : unsigned {
    Hidden = 0x1,        // created invisible
    Disabled = 0x2,
    ReadOnly = 0x4,      // edit: shows and selects text but takes no typing
    NumbersOnly = 0x8,   // edit: only digits can be typed
    AlignRight = 0x10,   // edit and static text
    AlignCenter = 0x20,  // static text
    UpperCase = 0x40,    // edit: typed letters become capitals
    MultiLine = 0x80,    // edit and static text: several lines, "\r\n" between them
    Vertical = 0x100,    // scroll bar
    Notify = 0x200,      // static text: a click reports to the dialog (STN_CLICKED)
};

struct ControlTemplate {
    ControlKind kind;
    int id;                   // -1 for controls the program never addresses
    const char* text;         // label, caption or initial text; nullptr: none
    int x, y, cx, cy;         // dialog units, relative to the client area
    unsigned style = 0;       // ControlStyle bits
    const IconTemplate* icon = nullptr;  // ControlKind::Icon
    const char* tip = nullptr;           // the hint shown while the pointer rests on it
};

struct DialogFont {
    int points = 0;               // 0: the desktop's dialog font
    const char* family = nullptr;
};

struct DialogTemplate {
    const char* name;     // resource name, for messages
    const char* caption;
    int cx, cy;           // client area, dialog units
    DialogFont font;
    std::span<const ControlTemplate> controls;
};

} // namespace kv
