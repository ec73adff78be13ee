/*
 * Fills the about box and answers its buttons and links. showAbout builds the dialog with the
 * configured links and runs it modally; onInitDialog then writes the texts and onCommand opens a
 * link or ends the dialog. Both go by the links given to the constructor, not by the build's
 * constants.
 */
#include "dialogs/AboutDialog.h"

#include "KalvendorVersion.h"
#include "platform/gui/Window.h"
#include "platform/shell/Shell.h"
#include "resources/dialogs/About.h"

#ifndef KV_CONTACT_EMAIL
// A build that sets this must give a quoted string, since it initialises a std::string.
#define KV_CONTACT_EMAIL ""
#endif

namespace kv {

namespace {

constexpr char kLicenceUrl[] = "https://www.gnu.org/licenses/gpl-3.0.html";
constexpr char kLicenceText[] = "GNU General Public License, version 3";

constexpr char kNotice[] =
    "Kalvendor is the desktop front-end of the Q210 shortwave receiver: it shows the band, "
    "demodulates, plays and records what the receiver delivers and controls the receiver "
    "through its audio link.\r\n\r\n"
    "This program is free software: you can redistribute it and/or modify it under the terms "
    "of the GNU General Public License as published by the Free Software Foundation, either "
    "version 3 of the License, or (at your option) any later version.\r\n\r\n"
    "This program is distributed in the hope that it will be useful, but WITHOUT ANY "
    "WARRANTY; without even the implied warranty of MERCHANTABILITY or FITNESS FOR A "
    "PARTICULAR PURPOSE. See the GNU General Public License for more details.";

} // namespace

// The order must follow the fields of AboutLinks: all three are strings, so a swap would still
// compile.
AboutLinks configuredAboutLinks() { return {kLicenceUrl, kLicenceText, KV_CONTACT_EMAIL}; }

std::string aboutTitle() { return std::string("Kalvendor for Linux ") + kProgramVersion; }

bool AboutDialog::onInitDialog() {
    centreOnOwner();
    setText(kAboutTitle, aboutTitle());
    setText(kAboutNotice, kNotice);
    setText(kAboutWebLink, links_.webText);
    makeHyperlink(kAboutWebLink);
    // No address configured: no e-mail link at all, rather than one that opens nothing.
    const bool mail = !links_.mailAddress.empty();
    showControl(kAboutMailLabel, mail);
    showControl(kAboutMailLink, mail);
    if (mail) {
        setText(kAboutMailLink, links_.mailAddress);
        makeHyperlink(kAboutMailLink);
    }
    return true;
}

void AboutDialog::onCommand(int id, int) {
    switch (id) {
    case kAboutOk:
    case kAboutCancel: endDialog(0); break;
    case kAboutWebLink: openUrl(links_.webTarget); break;
    case kAboutMailLink:
        // Tested again here, so that a command arriving for the hidden link does not open a bare
        // "mailto:".
        if (!links_.mailAddress.empty()) openUrl("mailto:" + links_.mailAddress);
        break;
    default: break;
    }
}

// Half the spare space goes on each side: an owner from 100 to 900 and a dialog 300 wide give a
// left edge of 100 + (800 - 300) / 2 = 350. Without an owner the screen takes its place.
void AboutDialog::centreOnOwner() {
    const Rect p = owner_ ? owner_->windowRect() : screenRect();
    const Rect own = windowRect();
    const int w = own.right - own.left, h = own.bottom - own.top;
    moveTo(p.left + (p.right - p.left - w) / 2, p.top + (p.bottom - p.top - h) / 2);
}

void showAbout(const DialogTemplate& dialogTemplate, const Window* owner) {
    AboutDialog about(configuredAboutLinks(), owner);
    about.runModal(dialogTemplate, owner);
}

} // namespace kv
