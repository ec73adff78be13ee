// The about box: centred on its owner, the notice, the links and what a click on them
// opens (through the shell layer's start hook), and the e-mail link only when configured.

#include "dialogs/AboutDialog.h"

#include "platform/shell/Shell.h"
#include "resources/dialogs/About.h"
#include "tests/platform/gui/GuiTestSupport.h"

#include <QApplication>
#include <QLabel>

#include <gtest/gtest.h>

namespace kv {
namespace {

// Drives the about box against a real owner window while a hook stands in for starting external
// programs. The fixture shows the owner, then records each argument list the dialog hands to the
// shell layer in `started`, which the tests compare as a whole. Because nothing clears that list
// within a test, a match also proves that creating the dialog started nothing.
class AboutDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::ensureGuiApplication();
        test::registerTestClass("AboutOwner");
        ASSERT_TRUE(owner.create("AboutOwner", "Kalvendor ", {100, 80, 900, 680}));
        owner.show(SW_SHOWNORMAL);
        // Waiting for the first paint means the owner is on screen before a test compares window
        // positions with it.
        ASSERT_TRUE(test::pumpUntil([&] { return owner.paints > 0; }));
        setShellStartHook([this](const std::vector<std::string>& arguments) {
            started.push_back(arguments);
            return true;
        });
    }
    void TearDown() override {
        // The hook captures `this`, so it must be removed before the fixture goes away.
        setShellStartHook({});
        owner.destroy();
        processPendingMessages();
    }
    test::RecordingWindow owner;
    std::vector<std::vector<std::string>> started;
};

TEST_F(AboutDialogTest, CentredOnItsOwnerWithTheLicenceLinkOpeningThroughTheShell) {
    AboutDialog about(configuredAboutLinks(), &owner);
    ASSERT_TRUE(about.create(kAboutDialog, &owner));
    const Rect o = owner.windowRect(), d = about.windowRect();
    // Centres may differ by a pixel because edges are whole numbers: a 301 wide box over an 800
    // wide owner starts at 249, not 249.5.
    EXPECT_NEAR((d.left + d.right) / 2.0, (o.left + o.right) / 2.0, 1.0);
    EXPECT_NEAR((d.top + d.bottom) / 2.0, (o.top + o.bottom) / 2.0, 1.0);
    EXPECT_EQ(about.text(kAboutTitle), aboutTitle());
    EXPECT_NE(about.text(kAboutNotice).find("GNU General Public License"), std::string::npos);
    EXPECT_EQ(about.text(kAboutWebLink), "GNU General Public License, version 3");
    // The build names no contact address by default: no e-mail link.
    EXPECT_FALSE(about.isVisible(kAboutMailLink));
    EXPECT_FALSE(about.isVisible(kAboutMailLabel));

    about.click(kAboutWebLink);
    EXPECT_EQ(started, (std::vector<std::vector<std::string>>{{"xdg-open", "https://www.gnu.org/licenses/gpl-3.0.html"}}));
    about.click(kAboutOk);
    EXPECT_FALSE(about.exists());
}

TEST_F(AboutDialogTest, AConfiguredAddressIsShownAsALinkThatOpensMail) {
    AboutLinks links = configuredAboutLinks();
    links.mailAddress = "receiver-support@example.org";
    AboutDialog about(links, &owner);
    ASSERT_TRUE(about.create(kAboutDialog, &owner));
    about.show(SW_SHOW);
    processPendingMessages();
    EXPECT_TRUE(about.isVisible(kAboutMailLink));
    EXPECT_EQ(about.text(kAboutMailLink), "receiver-support@example.org");
    // Colour and cursor are read from the Qt label itself, found by window title and text; `mail`
    // stays null if either differs.
    QLabel* mail = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->windowTitle() == "About Kalvendor")
            for (QLabel* l : top->findChildren<QLabel*>())
                if (l->text() == "receiver-support@example.org") mail = l;
    ASSERT_NE(mail, nullptr);
    EXPECT_EQ(mail->palette().color(QPalette::WindowText), QColor(0, 0, 192));
    EXPECT_EQ(mail->cursor().shape(), Qt::PointingHandCursor);

    about.click(kAboutMailLink);
    EXPECT_EQ(started, (std::vector<std::vector<std::string>>{{"xdg-open", "mailto:receiver-support@example.org"}}));
    // The command is posted, not run in place, so the test pumps messages until the dialog is
    // gone.
    about.postCommand(kAboutCancel);  // Escape's command closes as OK does
    EXPECT_TRUE(test::pumpUntil([&] { return !about.exists(); }));
}

} // namespace
} // namespace kv
