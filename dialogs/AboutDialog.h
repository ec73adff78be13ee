#pragma once
// The about box: the program's name and version, the licence notice and two links, the
// licence text on the web and, when the build names one, a contact e-mail address. Modal,
// centred on its owner. The links open through the desktop (shell layer). GUI thread only.

#include <string>

#include "platform/dialog/Dialog.h"

namespace kv {

class Window;

struct AboutLinks {
    std::string webTarget;    // opened by the web link
    std::string webText;      // what the web link shows
    std::string mailAddress;  // empty: no e-mail link is shown
};

// The links this build was configured with (the e-mail address is the build's
// KV_CONTACT_EMAIL, empty unless set).
AboutLinks configuredAboutLinks();

// "Kalvendor for Linux <version>".
std::string aboutTitle();

class AboutDialog final : public Dialog {
public:
    AboutDialog(AboutLinks links, const Window* owner) : links_(std::move(links)), owner_(owner) {}
    ~AboutDialog() override { destroy(); }

protected:
    bool onInitDialog() override;
    void onCommand(int id, int code) override;

private:
    void centreOnOwner();

    AboutLinks links_;
    const Window* owner_;
};

// Shows the about box modally over `owner`; returns when it is closed.
void showAbout(const DialogTemplate& dialogTemplate, const Window* owner);

} // namespace kv
