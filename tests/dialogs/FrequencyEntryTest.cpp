// The keypad dialog "Select Frequency": its template, placement, keypad, Tune, and the
// Enter, Escape and Delete keys wherever the focus is.

#include "dialogs/FrequencyEntry.h"

#include "PanelFixture.h"
#include "receiver/Receiver.h"
#include "platform/dialog/Dialog.h"
#include "platform/dialog/KeyHook.h"
#include "platform/gui/VirtualKeys.h"
#include "resources/dialogs/InputFreq.h"
#include "settings/SettingsRecord.h"
#include "tests/platform/gui/GuiTestSupport.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

// Each test starts with the keypad just opened over a shown owner window and a panel tuned to
// 7000000 Hz. Input goes in through clickAll or press, and the result is read back from the field,
// from frequencyEntryDialog() and from the fixture's receiver.
class FrequencyEntryTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::ensureGuiApplication();
        test::registerTestClass("FrequencyEntryOwner");
        ASSERT_TRUE(owner.create("FrequencyEntryOwner", "Kalvendor ", {100, 100, 900, 700}));
        owner.show(SW_SHOWNORMAL);
        ASSERT_TRUE(test::pumpUntil([&] { return owner.paints > 0; }));
        panel = &test::freshPanel();
        dialog = openFrequencyEntry(instanceHandle, kInputFreqDialog, &owner, *panel);
        ASSERT_NE(dialog, nullptr);
        processPendingMessages();
    }
    void TearDown() override {
        // A test may have closed or reopened the keypad, so the open one is asked for here; the
        // dialog member can still point at one that is gone.
        if (Dialog* open = frequencyEntryDialog()) open->destroy();
        owner.destroy();
        processPendingMessages();
    }
    // The keys are queued first and handled together by the message loop. A failed ASSERT leaves
    // only this helper, not the test that called it.
    void press(std::initializer_list<int> keys) {
        for (int key : keys) ASSERT_TRUE(pressKey(key));
        processPendingMessages();
    }
    // Runs no message loop: the callers read the field straight after the clicks.
    void clickAll(std::initializer_list<int> ids) {
        for (int id : ids) dialog->click(id);
    }
    std::string field() const { return dialog->text(kInputFreqEdit); }

    test::RecordingWindow owner;
    // Owned by the panel fixture, which replaces it at the next freshPanel() call.
    FrontPanel* panel = nullptr;
    // Not owned; tests that close the keypad assign it again from openFrequencyEntry.
    Dialog* dialog = nullptr;
};

// Relies on the ten digit buttons having consecutive ids in the dialog resource.
int digit(int d) { return kInputFreqDigit0 + d; }

TEST_F(FrequencyEntryTest, OpensEmptyNearTheOwnersLowerRightCornerOnlyOnce) {
    EXPECT_EQ(dialog->title(), "Select Frequency");
    EXPECT_EQ(field(), "");
    EXPECT_EQ(dialog->focusedControl(), kInputFreqEdit);
    for (int id : {kInputFreqEdit, digit(0), digit(9), kInputFreqPoint, kInputFreqBack, kInputFreqClear,
                   kInputFreqCancel, kInputFreqTune})
        EXPECT_TRUE(dialog->hasControl(id)) << id;
    EXPECT_EQ(dialog->text(kInputFreqTune), "Tune");
    const Rect own = dialog->windowRect();
    // The owner's right edge is 900 and its bottom 700. A dialog 210 wide gives 900 - 226.8 =
    // 673.2, cut to 673, so the margin to the edge is 8% of the width, and below it 20% of the
    // height.
    EXPECT_EQ(own.left, static_cast<int>(900 - 1.08 * own.width()));
    EXPECT_EQ(own.top, static_cast<int>(700 - 1.2 * own.height()));
    // The whole keypad fits its 130 x 85 units.
    EXPECT_EQ(dialog->clientRect().width(), mulDiv(130, dialog->baseUnitX(), 4));
    EXPECT_LE(dialog->controlRect(kInputFreqTune).bottom, dialog->clientRect().bottom);

    // Asking again brings the same dialog forward, keeping what was typed.
    dialog->click(digit(7));
    EXPECT_EQ(openFrequencyEntry(instanceHandle, kInputFreqDialog, &owner, *panel), dialog);
    EXPECT_EQ(field(), "7");
}

TEST_F(FrequencyEntryTest, KeypadEditsTheFieldAndKeepsItsFocus) {
    clickAll({digit(7), digit(0), digit(5), digit(0), kInputFreqPoint, digit(5)});
    EXPECT_EQ(field(), "7050.5");
    EXPECT_EQ(dialog->focusedControl(), kInputFreqEdit);
    // The first Back takes the 5 and the second the decimal point: "7050.5", "7050.", "7050".
    clickAll({kInputFreqBack, kInputFreqBack});
    EXPECT_EQ(field(), "7050");
    clickAll({kInputFreqClear});
    EXPECT_EQ(field(), "");
    clickAll({kInputFreqBack});  // nothing to remove
    EXPECT_EQ(field(), "");
    EXPECT_EQ(test::panelReceiver().state().tuning.tunedHz, 7000000);  // no key tunes by itself
}

TEST_F(FrequencyEntryTest, TuneTunesAndStaysOpen) {
    clickAll({digit(7), digit(0), digit(5), digit(0), kInputFreqTune});
    // The field is in kHz and the tuning in Hz, so 7050 becomes 7050000. Receiver and panel filter
    // are checked separately, as both have to follow.
    EXPECT_EQ(test::panelReceiver().state().tuning.tunedHz, 7050000);
    EXPECT_EQ(test::panelTunedHz(), 7050000);
    EXPECT_EQ(frequencyEntryDialog(), dialog);
    EXPECT_EQ(dialog->focusedControl(), kInputFreqEdit);
}

TEST_F(FrequencyEntryTest, EnterTunesAndClosesEscapeOnlyCloses) {
    // Typed on the keyboard into the field; Enter presses no keypad button on the way.
    press({VK_0 + 7, VK_0 + 0, VK_0 + 5, VK_0 + 0, VK_DECIMAL, VK_0 + 5});
    EXPECT_EQ(field(), "7050.5");
    press({VK_RETURN});
    // The fraction counts: 7050.5 kHz is 7050500 Hz.
    EXPECT_EQ(test::panelReceiver().state().tuning.tunedHz, 7050500);
    EXPECT_EQ(frequencyEntryDialog(), nullptr);

    dialog = openFrequencyEntry(instanceHandle, kInputFreqDialog, &owner, *panel);
    processPendingMessages();
    EXPECT_EQ(field(), "");
    // Leaves a valid number in the field, so an Escape that tuned would show as 9000 Hz below.
    dialog->click(digit(9));
    press({VK_ESCAPE});
    EXPECT_EQ(frequencyEntryDialog(), nullptr);
    EXPECT_EQ(test::panelReceiver().state().tuning.tunedHz, 7050500);
}

// Enter, Escape and Delete belong to the keypad only while it is the active window: in
// the main window (or a dialog, or a message box) they do what they do there.
TEST_F(FrequencyEntryTest, KeysGoToTheKeypadOnlyWhileItIsActive) {
    clickAll({digit(1), digit(4), digit(2), digit(0), digit(0)});
    owner.bringToFront();
    processPendingMessages();
    // The window may have counted keys before this, so only the increase is compared.
    size_t keys = owner.count("key");
    press({VK_DELETE, VK_ESCAPE, VK_RETURN});
    EXPECT_EQ(owner.count("key"), keys + 3) << "the main window got its keys";
    // The untouched field shows that Delete did not reach the keypad, and the tuning still waits
    // for the Enter further down.
    EXPECT_EQ(field(), "14200");
    ASSERT_NE(frequencyEntryDialog(), nullptr) << "Escape in the main window left the keypad open";

    dialog->bringToFront();
    processPendingMessages();
    press({VK_RETURN});
    // The 14200 typed before the switch of windows is what Enter tunes now.
    EXPECT_EQ(test::panelReceiver().state().tuning.tunedHz, 14200000);
    EXPECT_EQ(frequencyEntryDialog(), nullptr);
    // The hook went with the dialog: the window gets its keys again.
    owner.bringToFront();
    processPendingMessages();
    keys = owner.count("key");
    press({VK_RETURN});
    EXPECT_EQ(owner.count("key"), keys + 1);
}

// Three ways to close without tuning, each on a newly opened keypad. The frequency checked at the
// end is still the one the fixture set.
TEST_F(FrequencyEntryTest, CancelCloseBoxAndTheOwnerCloseIt) {
    dialog->click(kInputFreqCancel);
    processPendingMessages();
    EXPECT_EQ(frequencyEntryDialog(), nullptr);

    dialog = openFrequencyEntry(instanceHandle, kInputFreqDialog, &owner, *panel);
    dialog->close();
    processPendingMessages();
    EXPECT_EQ(frequencyEntryDialog(), nullptr);

    dialog = openFrequencyEntry(instanceHandle, kInputFreqDialog, &owner, *panel);
    // TearDown calls destroy on this same owner again, so a second call has to be harmless.
    owner.destroy();
    processPendingMessages();
    EXPECT_EQ(frequencyEntryDialog(), nullptr);
    EXPECT_EQ(test::panelReceiver().state().tuning.tunedHz, 7000000);
}

} // namespace
} // namespace kv
