// Dialogs from templates: layout in dialog units, controls by identifier, notifications,
// dialog keys, timers, posting, and the life of modeless and modal dialogs.

#include "DialogTestSupport.h"

#include "platform/dialog/KeyHook.h"
#include "platform/gui/VirtualKeys.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <thread>

namespace kv {
namespace {

using test::DialogEvent;
using test::RecordingDialog;

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::ensureGuiApplication();
        ASSERT_TRUE(dialog.create(test::kAllKinds, nullptr));
    }
    void TearDown() override {
        dialog.destroy();
        processPendingMessages();
    }
    void pump() { processPendingMessages(); }
    RecordingDialog dialog;
};

TEST_F(DialogTest, LaysOutTheTemplateInDialogUnitsOfItsFont) {
    const int bx = dialog.baseUnitX();
    const int by = dialog.baseUnitY();
    // An 8-point sans serif font at 96 dpi has characters of about 5..8 by 11..16 pixels.
    EXPECT_GE(bx, 4);
    EXPECT_LE(bx, 9);
    EXPECT_GE(by, 10);
    EXPECT_LE(by, 18);
    EXPECT_EQ(dialog.clientRect(), (Rect{0, 0, mulDiv(304, bx, 4), mulDiv(215, by, 8)}));
    struct Case {
        int id, x, y, cx, cy;
    };
    for (Case c : {Case{test::kOk, 230, 190, 70, 20}, Case{test::kCenterEdit, 10, 135, 58, 13},
                   Case{test::kPlus, 270, 60, 25, 11}, Case{test::kXY, 90, 111, 49, 11}}) {
        SCOPED_TRACE(c.id);
        // Position and size are converted each on its own, as the dialog manager does.
        const int left = mulDiv(c.x, bx, 4), top = mulDiv(c.y, by, 8);
        EXPECT_EQ(dialog.controlRect(c.id), (Rect{left, top, left + mulDiv(c.cx, bx, 4), top + mulDiv(c.cy, by, 8)}));
    }
    // A drop-down list is one line high while closed, whatever its template height.
    Rect list = dialog.controlRect(test::kPortList);
    EXPECT_EQ(list.left, mulDiv(10, bx, 4));
    EXPECT_LT(list.height(), mulDiv(61, by, 8));
    EXPECT_EQ(dialog.title(), "Kalvendor configuration");
}

TEST_F(DialogTest, BaseUnitsFollowTheTemplateFont) {
    static constexpr ControlTemplate controls[] = {{ControlKind::PushButton, 1, "OK", 10, 10, 40, 12}};
    RecordingDialog large;
    ASSERT_TRUE(large.create({"Large", "Large", 100, 50, {16, "MS Sans Serif"}, controls}, nullptr));
    // Twice the point size: about twice the base units, so the same template grows with it.
    EXPECT_NEAR(large.baseUnitY(), 2 * dialog.baseUnitY(), 3);
    EXPECT_GT(large.baseUnitX(), dialog.baseUnitX());
    EXPECT_EQ(large.controlRect(1).width(), mulDiv(40, large.baseUnitX(), 4));
}

TEST_F(DialogTest, ControlsAreAddressedByIdentifier) {
    // Texts: edits, buttons, statics (access marks kept as set), group boxes.
    dialog.setText(test::kGainEdit, " 1.0000");
    EXPECT_EQ(dialog.text(test::kGainEdit), " 1.0000");
    EXPECT_EQ(dialog.text(test::kXY), "I&&Q xy");
    EXPECT_EQ(dialog.text(test::kLabel), "sample && delay");
    dialog.setText(test::kOk, "   OK\nactivate");
    EXPECT_EQ(dialog.text(test::kOk), "   OK\nactivate");
    // A multi-line edit keeps "\r\n" line ends as given.
    dialog.setText(test::kNotice, "Computer Name\tbox\r\n\r\nCPU \r\n");
    EXPECT_EQ(dialog.text(test::kNotice), "Computer Name\tbox\r\n\r\nCPU \r\n");

    // Enable, show, and the template's hidden and disabled controls.
    EXPECT_FALSE(dialog.isEnabled(test::kInfo));
    EXPECT_FALSE(dialog.isVisible(test::kFlash));
    EXPECT_TRUE(dialog.isVisible(test::kOk));
    dialog.enable(test::kCancel, false);
    EXPECT_FALSE(dialog.isEnabled(test::kCancel));
    dialog.showControl(test::kFlash, true);
    EXPECT_TRUE(dialog.isVisible(test::kFlash));

    // Check marks, only on check and radio buttons.
    dialog.check(test::kTxMute, true);
    dialog.check(test::kOk, true);
    EXPECT_TRUE(dialog.isChecked(test::kTxMute));
    EXPECT_FALSE(dialog.isChecked(test::kOk));

    // Lists: a new list has no selection; select by index; -1 clears.
    for (int id : {test::kPortList, test::kListBox}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(dialog.addString(id, "COM1"), 0);
        EXPECT_EQ(dialog.addString(id, "KVQ"), 1);
        EXPECT_EQ(dialog.addString(id, "NONE"), 2);
        EXPECT_EQ(dialog.count(id), 3);
        EXPECT_EQ(dialog.selection(id), -1);
        dialog.select(id, 2);
        EXPECT_EQ(dialog.selection(id), 2);
        EXPECT_EQ(dialog.itemText(id, 1), "KVQ");
        dialog.select(id, -1);
        EXPECT_EQ(dialog.selection(id), -1);
        dialog.resetContent(id);
        EXPECT_EQ(dialog.count(id), 0);
    }

    // Scroll bar range and position.
    dialog.setScrollRange(test::kPosition, 0, 1000);
    dialog.setScrollPos(test::kPosition, 250);
    EXPECT_EQ(dialog.scrollPos(test::kPosition), 250);

    // Unknown identifiers are ignored.
    EXPECT_FALSE(dialog.hasControl(4242));
    dialog.setText(4242, "x");
    EXPECT_EQ(dialog.text(4242), "");
    EXPECT_EQ(dialog.selection(4242), -1);
    // Programmatic changes send no notifications.
    EXPECT_EQ(dialog.seen("command"), 0u);
}

TEST_F(DialogTest, ClicksReportTheirCommandAndOnlyAutoButtonsMarkThemselves) {
    dialog.click(test::kOk);
    dialog.click(test::kTxMute);   // the program owns this mark
    dialog.click(test::kXY);       // and this one
    dialog.click(test::kAutoCheck);
    dialog.click(test::kAutoRadioA);
    dialog.click(test::kAutoRadioB);
    dialog.click(test::kLink);     // a notifying static text
    dialog.click(test::kInfo);     // disabled: nothing
    EXPECT_EQ(dialog.commands(), (std::vector<DialogEvent>{{"command", test::kOk, BN_CLICKED},
                                                           {"command", test::kTxMute, BN_CLICKED},
                                                           {"command", test::kXY, BN_CLICKED},
                                                           {"command", test::kAutoCheck, BN_CLICKED},
                                                           {"command", test::kAutoRadioA, BN_CLICKED},
                                                           {"command", test::kAutoRadioB, BN_CLICKED},
                                                           {"command", test::kLink, STN_CLICKED}}));
    EXPECT_FALSE(dialog.isChecked(test::kTxMute));
    EXPECT_FALSE(dialog.isChecked(test::kXY));
    EXPECT_TRUE(dialog.isChecked(test::kAutoCheck));
    EXPECT_FALSE(dialog.isChecked(test::kAutoRadioA));
    EXPECT_TRUE(dialog.isChecked(test::kAutoRadioB));

    // The program sets a manual mark in its handler, and the click leaves it so.
    dialog.commandAction = [&](int id, int) {
        if (id == test::kTxMute) dialog.check(test::kTxMute, !dialog.isChecked(test::kTxMute));
    };
    dialog.click(test::kTxMute);
    EXPECT_TRUE(dialog.isChecked(test::kTxMute));
}

TEST_F(DialogTest, ListChoicesAndTypingNotify) {
    for (const char* port : {"COM1", "KVQ", "NONE"}) dialog.addString(test::kPortList, port);
    dialog.select(test::kPortList, 0);
    dialog.choose(test::kPortList, 2);
    dialog.choose(test::kPortList, 2);  // confirmed again, not changed
    EXPECT_EQ(dialog.commands(), (std::vector<DialogEvent>{{"command", test::kPortList, CBN_SELCHANGE},
                                                           {"command", test::kPortList, CBN_SELENDOK},
                                                           {"command", test::kPortList, CBN_SELENDOK}}));
    EXPECT_EQ(dialog.selection(test::kPortList), 2);

    dialog.log.clear();
    dialog.show(SW_SHOW);
    dialog.setFocus(test::kCenterEdit);
    pump();
    // An edit for numbers takes digits only; the user's typing is reported.
    QTest::keyClicks(QApplication::focusWidget(), "12a3");
    EXPECT_EQ(dialog.text(test::kCenterEdit), "123");
    EXPECT_EQ(dialog.focusedControl(), test::kCenterEdit);
    EXPECT_EQ(dialog.seen("command"), 3u);
    EXPECT_EQ(dialog.commands().front(), (DialogEvent{"command", test::kCenterEdit, EN_CHANGE}));
    // An upper-case edit turns typed letters into capitals.
    dialog.setFocus(test::kUpper);
    pump();
    QTest::keyClicks(QApplication::focusWidget(), "7e3k");
    EXPECT_EQ(dialog.text(test::kUpper), "7E3K");
}

TEST_F(DialogTest, HyperlinkUnderlinesUnderThePointerAndReportsClicks) {
    dialog.show(SW_SHOW);
    dialog.makeHyperlink(test::kLabel);
    pump();
    QWindow* window = test::windowTitled("Kalvendor configuration");
    ASSERT_NE(window, nullptr);
    QLabel* label = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->windowTitle() == "Kalvendor configuration")
            for (QLabel* l : top->findChildren<QLabel*>())
                if (l->text() == "sample & delay") label = l;
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(0, 0, 192));
    EXPECT_EQ(label->cursor().shape(), Qt::PointingHandCursor);

    Rect r = dialog.controlRect(test::kLabel);
    QPoint inside(r.left + 3, r.top + 3);
    QTest::mouseMove(window, QPoint(2, 2));
    QTest::mouseMove(window, inside);
    EXPECT_TRUE(label->font().underline());
    QTest::mouseMove(window, QPoint(2, 2));
    EXPECT_FALSE(label->font().underline());

    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, inside);
    EXPECT_EQ(dialog.commands(), (std::vector<DialogEvent>{{"command", test::kLabel, STN_CLICKED}}));
}

// The pointer over a link captures the mouse, so that the move leaving it is seen wherever
// it goes; that move restores the plain font and gives the capture back. Two links hook
// their dialog once.
TEST_F(DialogTest, HyperlinkCapturesWhileHoveredAndTwoLinksHookTheDialogOnce) {
    dialog.show(SW_SHOW);
    dialog.makeHyperlink(test::kLink);
    dialog.makeHyperlink(test::kLabel);
    dialog.makeHyperlink(test::kLabel);  // a second conversion changes nothing
    pump();
    QWindow* window = test::windowTitled("Kalvendor configuration");
    ASSERT_NE(window, nullptr);
    QWidget* top = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowTitle() == "Kalvendor configuration") top = w;
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->findChildren<QObject*>("kvHyperlinkParent").size(), 1);
    QLabel* link = nullptr;
    for (QLabel* l : top->findChildren<QLabel*>())
        if (l->text() == "www") link = l;
    ASSERT_NE(link, nullptr);
    const QFont plain = link->font();

    Rect r = dialog.controlRect(test::kLink);
    QTest::mouseMove(window, QPoint(2, 2));
    QTest::mouseMove(window, QPoint(r.left + 2, r.top + 2));
    EXPECT_TRUE(link->font().underline());
    EXPECT_EQ(QWidget::mouseGrabber(), link);
    QTest::mouseMove(window, QPoint(r.left + 4, r.top + 3));  // still over it
    EXPECT_EQ(QWidget::mouseGrabber(), link);
    QTest::mouseMove(window, QPoint(r.right + 30, r.bottom + 30));
    EXPECT_FALSE(link->font().underline());
    EXPECT_EQ(link->font(), plain);
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    EXPECT_EQ(link->palette().color(QPalette::WindowText), QColor(0, 0, 192));
}

TEST_F(DialogTest, ScrollBarMovesOnlyWhereTheProgramPutsIt) {
    dialog.setScrollRange(test::kPosition, 0, 1000);
    dialog.setScrollPage(test::kPosition, 0);
    dialog.setScrollPos(test::kPosition, 300);
    dialog.scrollAction(test::kPosition, SB_THUMBPOSITION, 700);
    EXPECT_EQ(dialog.log.back(), (DialogEvent{"scroll", test::kPosition, SB_THUMBPOSITION, 700}));
    EXPECT_EQ(dialog.scrollPos(test::kPosition), 300);

    // A click on the bar's arrow asks for a line step; the handler decides where it goes.
    dialog.show(SW_SHOW);
    pump();
    dialog.onScrolled = [&](int id, int code, int) {
        if (code == SB_LINERIGHT) dialog.setScrollPos(id, 400);
    };
    dialog.log.clear();
    QWindow* window = test::windowTitled("Kalvendor configuration");
    ASSERT_NE(window, nullptr);
    Rect bar = dialog.controlRect(test::kPosition);
    QPoint rightArrow(bar.right - 3, bar.top + bar.height() / 2);
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, rightArrow);
    ASSERT_FALSE(dialog.log.empty());
    EXPECT_EQ(dialog.log.front().what, "scroll");
    EXPECT_EQ(dialog.log.front().b, SB_LINERIGHT);
    EXPECT_EQ(dialog.scrollPos(test::kPosition), 400);

    dialog.onScrolled = nullptr;
    dialog.log.clear();
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, rightArrow);
    EXPECT_EQ(dialog.scrollPos(test::kPosition), 400);
}

TEST_F(DialogTest, HeldDownButtonRepeatsOnTheDialogTimer) {
    // The repeat pattern of the configuration dialog: a timer looks at the button's state.
    int steps = 0;
    struct Repeater : RecordingDialog {
        int* steps = nullptr;
        void onTimer(int id) override {
            RecordingDialog::onTimer(id);
            if (isHeldDown(test::kPlus)) ++*steps;
        }
    } repeater;
    repeater.steps = &steps;
    ASSERT_TRUE(repeater.create(test::kAllKinds, nullptr));
    repeater.setTitle("Repeater");
    repeater.show(SW_SHOW);
    pump();
    QWindow* window = test::windowTitled("Repeater");
    ASSERT_NE(window, nullptr);
    Rect plus = repeater.controlRect(test::kPlus);
    QPoint centre(plus.left + plus.width() / 2, plus.top + plus.height() / 2);

    repeater.setTimer(1, 10);
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, centre);
    EXPECT_TRUE(repeater.isHeldDown(test::kPlus));
    ASSERT_TRUE(test::pumpUntil([&] { return steps >= 3; }));
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, centre);
    EXPECT_FALSE(repeater.isHeldDown(test::kPlus));
    int held = steps;
    ASSERT_TRUE(test::pumpUntil([&] { return repeater.seen("timer") >= 10; }));
    EXPECT_EQ(steps, held);
    repeater.killTimer(1);
    size_t ticks = repeater.seen("timer");
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    pump();
    EXPECT_EQ(repeater.seen("timer"), ticks);

    // The state can also be set, as a program does to show a button pressed.
    repeater.setHeldDown(test::kPlus, true);
    EXPECT_TRUE(repeater.isHeldDown(test::kPlus));
}

TEST_F(DialogTest, DialogKeysSendTheDefaultButtonAndCancel) {
    dialog.show(SW_SHOW);
    dialog.bringToFront();
    dialog.setFocus(test::kGainEdit);
    pump();
    ASSERT_TRUE(pressKey(VK_RETURN));
    ASSERT_TRUE(pressKey(VK_ESCAPE));
    // Enter on a push button presses that button.
    dialog.setFocus(test::kCancel);
    pump();
    ASSERT_TRUE(pressKey(VK_RETURN));
    EXPECT_EQ(dialog.commands(), (std::vector<DialogEvent>{{"command", test::kOk, BN_CLICKED},
                                                           {"command", kDialogCancel, BN_CLICKED},
                                                           {"command", test::kCancel, BN_CLICKED}}));
    // Escape never closes a dialog behind the program's back.
    EXPECT_TRUE(dialog.exists());
}

TEST_F(DialogTest, PostsReachTheDialogFromAnyThreadUntilItIsGone) {
    DialogHandle handle = dialog.handle();
    ASSERT_NE(handle, kNoDialog);
    std::thread worker([handle] {
        EXPECT_TRUE(postDialogCommand(handle, 6703));
        EXPECT_TRUE(postDialogMessage(handle, 1026, 13));
        std::string path = "radiowaves/RX20261223h01m02s03_07050000.wav";
        EXPECT_TRUE(postDialogText(handle, test::kInfo, path));
        path.clear();  // the dialog has its own copy
        EXPECT_TRUE(postDialogPaint(handle));
    });
    worker.join();
    ASSERT_TRUE(test::pumpUntil([&] { return dialog.seen("paint") == 1; }));
    EXPECT_EQ(dialog.text(test::kInfo), "radiowaves/RX20261223h01m02s03_07050000.wav");
    EXPECT_EQ(dialog.log[1], (DialogEvent{"command", 6703, BN_CLICKED}));
    EXPECT_EQ(dialog.log[2], (DialogEvent{"message", 1026, 13}));

    dialog.destroy();
    EXPECT_FALSE(dialog.exists());
    EXPECT_FALSE(postDialogCommand(handle, 6703));
    EXPECT_EQ(dialog.handle(), kNoDialog);
}

TEST(DialogLife, CloseBoxDestroysOnceAndARefusedDialogNeverExists) {
    test::ensureGuiApplication();
    RecordingDialog dialog;
    ASSERT_TRUE(dialog.create(test::kAllKinds, nullptr));
    EXPECT_FALSE(dialog.create(test::kAllKinds, nullptr));  // one window per object
    dialog.close();
    dialog.destroy();
    EXPECT_FALSE(dialog.exists());
    EXPECT_EQ(dialog.log, (std::vector<DialogEvent>{{"init"}, {"destroy"}}));

    RecordingDialog refused;
    refused.refuseInit = true;
    EXPECT_FALSE(refused.create(test::kAllKinds, nullptr));
    EXPECT_FALSE(refused.exists());
    EXPECT_EQ(refused.log, (std::vector<DialogEvent>{{"init"}}));
    processPendingMessages();
}

TEST(DialogLife, GoesAwayWithItsOwnerAndStaysNearIt) {
    test::ensureGuiApplication();
    test::registerTestClass("DialogOwner");
    test::RecordingWindow owner;
    ASSERT_TRUE(owner.create("DialogOwner", "Owner", {100, 100, 700, 500}));
    owner.show(SW_SHOWNORMAL);
    RecordingDialog dialog;
    ASSERT_TRUE(dialog.create(test::kAllKinds, &owner));
    dialog.moveTo(300, 200);
    dialog.show(SW_SHOW);
    processPendingMessages();
    EXPECT_EQ(dialog.windowRect().left, 300);
    EXPECT_EQ(dialog.windowRect().top, 200);
    DialogHandle handle = dialog.handle();

    owner.destroy();
    processPendingMessages();
    EXPECT_FALSE(dialog.exists());
    EXPECT_EQ(dialog.seen("destroy"), 1u);
    EXPECT_FALSE(postDialogCommand(handle, 1));
    dialog.destroy();
    EXPECT_EQ(dialog.seen("destroy"), 1u);
}

TEST(DialogLife, ModalDialogReturnsItsResult) {
    test::ensureGuiApplication();
    struct Modal : RecordingDialog {
        bool onInitDialog() override {
            RecordingDialog::onInitDialog();
            setTimer(1, 5);
            return true;
        }
        void onTimer(int id) override {
            RecordingDialog::onTimer(id);
            if (closeBox) close();
            else endDialog(42);
        }
        void onCommand(int id, int code) override {
            RecordingDialog::onCommand(id, code);
            if (id == kDialogCancel) endDialog(0);
        }
        bool closeBox = false;
    };
    Modal modal;
    EXPECT_EQ(modal.runModal(test::kAllKinds, nullptr), 42);
    EXPECT_FALSE(modal.exists());
    EXPECT_EQ(modal.seen("destroy"), 1u);

    // The close box of a modal dialog asks it to cancel.
    Modal cancelled;
    cancelled.closeBox = true;
    EXPECT_EQ(cancelled.runModal(test::kAllKinds, nullptr), 0);
    EXPECT_EQ(cancelled.commands().back(), (DialogEvent{"command", kDialogCancel, BN_CLICKED}));
    processPendingMessages();
}

} // namespace
} // namespace kv
