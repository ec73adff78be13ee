/*
 * Tests that a window's menu is built from a constant table and then read and changed through Menu
 * by command number. The fixture registers a class that carries the table, creates a window of it
 * and takes the menu from that window. Some tests also look at the Qt menu bar and actions
 * beneath, to check hints and check marks as the user would meet them. Chosen commands are posted,
 * so they show up in the window's log after messages are handled.
 */
#include "platform/gui/Menu.h"

#include "GuiTestSupport.h"

#include <QAction>
#include <QCoreApplication>
#include <QHelpEvent>
#include <QMenu>
#include <QToolTip>
#include <QMainWindow>
#include <QMenuBar>
#include <QWidget>

#include <gtest/gtest.h>

namespace kv::detail {
QWidget* topWidgetOf(const Window* window);
}

namespace kv {
namespace {

// Command 6972 stands here and again in kBlanker on purpose: the test of addressing by command
// needs a number that occurs in two popups.
constexpr MenuItemTemplate kGain[] = {{6972, "Automatic Gain Control"}, kMenuSeparator, {6780, "&Normal"}, {6781, "&Fast"}};
constexpr MenuItemTemplate kBlanker[] = {{6972, "Noise Blanker"}, kMenuSeparator, {6970, "NB on"}};
constexpr MenuItemTemplate kHelp[] = {{6901, "&Help", "Opens the help document"}};
constexpr MenuItemTemplate kAntenna[] = {{6580, "Input &1 "}, kMenuSeparator, {6581, "Input &2"}};
// The flag is set for the third popup alone, yet the fourth must report right-justified too,
// because it comes after it.
constexpr PopupTemplate kPopups[] = {
    {"&AGC", kGain}, {"&NB", kBlanker, false, "Noise blanker"}, {"&Help  ", kHelp, true}, {"Antenna  ", kAntenna}};
constexpr MenuTemplate kTestMenu{"TESTMENU", kPopups};

class Menus : public ::testing::Test {
protected:
    void SetUp() override {
        test::ensureGuiApplication();
        test::registerTestClass("MenuTest", &kTestMenu);
        ASSERT_TRUE(window.create("MenuTest", "Menus", {0, 0, 600, 300}));
        window.show(SW_SHOW);
        menu = window.menu();
        ASSERT_NE(menu, nullptr);
    }
    test::RecordingWindow window;
    Menu* menu = nullptr;
};

TEST_F(Menus, BuiltAsTheTableSays) {
    ASSERT_EQ(menu->popupCount(), 4);
    EXPECT_EQ(menu->popupText(2), "&Help  ");
    EXPECT_FALSE(menu->isRightJustified(1));
    EXPECT_TRUE(menu->isRightJustified(2));
    EXPECT_TRUE(menu->isRightJustified(3)) << "popups after a right-justified one follow it";
    auto items = menu->popupItems(3);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].text, "Input &1 ");
    EXPECT_TRUE(items[1].separator);
    EXPECT_EQ(items[2].command, 6581);
}

// Hints of items and popup titles: the menus show them, the bar shows its titles' hints,
// and an item or popup without one has none (not its own text as a hint).
TEST_F(Menus, HintsOfItemsAndTitlesAreShown) {
    EXPECT_EQ(menu->popupItems(2)[0].toolTip, "Opens the help document");
    // Separators count in the index: entry 0 is 6972, entry 1 the separator and entry 2 "&Normal",
    // which has no hint in the table.
    EXPECT_EQ(menu->popupItems(0)[2].toolTip, "");
    EXPECT_EQ(menu->popupToolTip(1), "Noise blanker");
    EXPECT_EQ(menu->popupToolTip(0), "");
    auto* top = static_cast<QMainWindow*>(detail::topWidgetOf(&window));
    for (QAction* title : top->menuBar()->actions()) {
        if (title->menu()) {
            EXPECT_TRUE(title->menu()->toolTipsVisible());
        }
    }
    QMenuBar* bar = top->menuBar();
    // An action has no useful position until the bar is laid out, so wait for a width before
    // taking the centre of the title.
    ASSERT_TRUE(test::pumpUntil([&] { return bar->actionGeometry(bar->actions()[1]).width() > 0; }));
    const QPoint onNb = bar->actionGeometry(bar->actions()[1]).center();
    // Sending the help event directly stands in for a resting mouse, so the test depends on
    // neither the real pointer nor the hint delay.
    QHelpEvent event(QEvent::ToolTip, onNb, bar->mapToGlobal(onNb));
    QCoreApplication::sendEvent(bar, &event);
    EXPECT_EQ(QToolTip::text().toStdString(), "Noise blanker");
}

TEST_F(Menus, ItemsAreAddressedByCommandTheFirstOneWins) {
    EXPECT_TRUE(menu->check(6972, true));
    EXPECT_TRUE(menu->popupItems(0)[0].checked);
    EXPECT_FALSE(menu->popupItems(1)[0].checked);
    EXPECT_TRUE(menu->setText(6780, "&Normal AGC"));
    EXPECT_EQ(menu->text(6780), "&Normal AGC");
    EXPECT_TRUE(menu->enable(6781, false));
    EXPECT_FALSE(menu->isEnabled(6781));
    EXPECT_FALSE(menu->check(12345, true));
    EXPECT_FALSE(menu->contains(12345));
    EXPECT_EQ(menu->text(12345), "");
}

TEST_F(Menus, ChoosingPostsTheCommandAndLeavesTheMarkToTheProgram) {
    menu->check(6970, true);
    EXPECT_TRUE(menu->choose(6970));
    EXPECT_TRUE(menu->choose(6780));
    // choose() has returned true twice by now, but the commands arrive through the message queue
    // and need pumping.
    ASSERT_TRUE(test::pumpUntil([&] { return window.count("command") == 2; }));
    EXPECT_TRUE(menu->isChecked(6970)) << "choosing a checked item does not uncheck it";
    EXPECT_FALSE(menu->isChecked(6780)) << "choosing an item does not check it";
    menu->enable(6781, false);
    EXPECT_FALSE(menu->choose(6781));
    menu->check(6970, false);
    EXPECT_FALSE(menu->isChecked(6970));
}

// Check marks must look like check marks: a plain checkable action draws one, while an
// exclusive action group would draw radio bullets; an unchecked item draws nothing.
TEST_F(Menus, MarksArePlainCheckableActions) {
    menu->check(6780, true);
    menu->check(6781, true);
    // Marked and then unmarked, so that the test sees whether clearing a mark also takes the
    // checkable state away again.
    menu->check(6781, false);
    auto* top = static_cast<QMainWindow*>(detail::topWidgetOf(&window));
    int seen = 0;
    for (QAction* action : top->findChildren<QAction*>()) {
        // The action's data holds the command number. Actions without data give 0 and are skipped
        // with the other commands.
        int command = action->data().toInt();
        if (command != 6780 && command != 6781) continue;
        ++seen;
        EXPECT_EQ(action->actionGroup(), nullptr);
        EXPECT_EQ(action->isChecked(), command == 6780);
        EXPECT_EQ(action->isCheckable(), command == 6780) << "no empty indicator on an unchecked item";
    }
    // Without this count the test would pass even if the loop met neither action.
    EXPECT_EQ(seen, 2);
}

} // namespace
} // namespace kv
