/*
 * Tests how a window turns Qt events, posted work and state changes into calls of its handlers,
 * and what happens to that work when the window is refused, full or gone. The fixture creates a
 * visible window and waits until it has been sized and painted. Tests then send events straight to
 * the view, or post through the window or its handle, pump messages and compare the log. The last
 * tests need no window: they cover termination signals and the message loop.
 */
#include "platform/gui/TerminationSignals.h"
#include "platform/gui/VirtualKeys.h"

#include "GuiTestSupport.h"

#include <QCoreApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QToolTip>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

namespace kv::detail {
QWidget* viewOf(const Window* window);
}

namespace kv {
namespace {

class WindowMessages : public ::testing::Test {
protected:
    void SetUp() override {
        test::ensureGuiApplication();
        test::registerTestClass("WindowTest");
        ASSERT_TRUE(window.create("WindowTest", "First title", {100, 80, 500, 380}));
        window.show(SW_SHOWNORMAL);
        // Waits for the first paint as well as the first size, so that tests which count paints or
        // read the last size start after both.
        ASSERT_TRUE(test::pumpUntil([&] { return window.count("size") > 0 && window.paints > 0; }));
    }
    QWidget* view() { return detail::viewOf(&window); }
    test::RecordingWindow window;
};

TEST_F(WindowMessages, CreatesAtItsRectangleAndReportsItsSize) {
    EXPECT_EQ(window.log.front().what, "create");
    // The outer rectangle is the one asked for, frame included; the client area lies inside.
    EXPECT_EQ(window.windowRect(), (Rect{100, 80, 500, 380}));
    const Rect client = window.clientRect();
    const Point origin = window.clientToScreen({0, 0});
    EXPECT_GE(origin.x, 100);
    EXPECT_GE(origin.y, 80);
    EXPECT_LE(origin.x + client.width(), 500);
    EXPECT_LE(origin.y + client.height(), 380);
    // The outer width is 500 - 100 = 400, so the side frames together must take less than 20
    // pixels.
    EXPECT_GT(client.width(), 380);
    EXPECT_EQ(window.clientToScreen({10, 20}), (Point{origin.x + 10, origin.y + 20}));
    EXPECT_EQ(window.screenToClient({origin.x + 10, origin.y + 20}), (Point{10, 20}));
    const test::Recorded* size = window.last("size");
    EXPECT_EQ(size->a, client.width());
    EXPECT_EQ(size->b, client.height());
    // onSize records its kind in the `buttons` field.
    EXPECT_EQ(size->buttons, unsigned(SIZE_RESTORED));
    EXPECT_EQ(window.title(), "First title");
    // The trailing space is part of the check: the title must come back untrimmed.
    window.setTitle("Kalvendor ");
    EXPECT_EQ(window.title(), "Kalvendor ");
}

TEST_F(WindowMessages, PaintsOnlyWhenInvalidated) {
    int before = window.paints;
    // A condition that never holds handles messages for the full 50 ms, long enough for a stray
    // paint to show up.
    test::pumpUntil([] { return false; }, 50);
    EXPECT_EQ(window.paints, before);
    window.invalidate(true);
    window.invalidate({0, 0, 10, 10}, false);
    EXPECT_TRUE(test::pumpUntil([&] { return window.paints > before; }));
    test::pumpUntil([] { return false; }, 50);
    EXPECT_EQ(window.paints, before + 1) << "two invalidations, one paint";
    window.invalidate();
    // No messages are pumped between this call and the check, so the paint must happen inside
    // update().
    window.update();
    EXPECT_EQ(window.paints, before + 2) << "update paints at once";
}

TEST_F(WindowMessages, MaximizeAndRestoreFromMinimized) {
    window.show(SW_SHOWMAXIMIZED);
    ASSERT_TRUE(test::pumpUntil([&] { return window.isMaximized(); }));
    // The window's state and the size record are awaited separately, as the record may arrive
    // later than the state.
    EXPECT_TRUE(test::pumpUntil([&] {
        const test::Recorded* s = window.last("size");
        return s && s->buttons == unsigned(SIZE_MAXIMIZED);
    }));
    window.show(SW_SHOWNORMAL);
    window.show(SW_MINIMIZE);
    ASSERT_TRUE(test::pumpUntil([&] { return window.isMinimized(); }));
    window.bringToFront();
    EXPECT_TRUE(test::pumpUntil([&] { return !window.isMinimized(); }));
}

TEST_F(WindowMessages, PostedCommandsAndKeysArriveInOrder) {
    window.postCommand(6005);
    window.postKey(VK_NUMPAD0 + 7);
    EXPECT_TRUE(postCommand(window.handle(), 1310));
    // Joining before any message is handled fixes the order: 42 is posted last, and all four items
    // are queued before the first is delivered.
    std::thread([h = window.handle()] { postCommand(h, 42); }).join();
    ASSERT_TRUE(test::pumpUntil([&] { return window.count("command") == 3; }));
    std::vector<int> order;
    // Other records, such as sizes, may lie between these, so only commands and keys are compared.
    for (const auto& r : window.log)
        if (r.what == "command" || r.what == "key") order.push_back(r.a);
    EXPECT_EQ(order, (std::vector<int>{6005, VK_NUMPAD0 + 7, 1310, 42}));
}

TEST_F(WindowMessages, KeysArriveAsVirtualKeyCodes) {
    struct Case {
        int qtKey;
        Qt::KeyboardModifiers modifiers;
        int virtualKey;
        bool system;
    };
    // The keypad modifier tells the two sets of digits apart: Key_0 gives 0x30 without it and 0x60
    // with it. Both Enter keys give 13. Alt combinations and F10 must arrive with the system flag
    // set.
    const Case cases[] = {
        {Qt::Key_0, Qt::NoModifier, 0x30, false},       {Qt::Key_9, Qt::NoModifier, 0x39, false},
        {Qt::Key_0, Qt::KeypadModifier, 0x60, false},   {Qt::Key_7, Qt::KeypadModifier, 0x67, false},
        {Qt::Key_Return, Qt::NoModifier, 13, false},    {Qt::Key_Enter, Qt::KeypadModifier, 13, false},
        {Qt::Key_Escape, Qt::NoModifier, 27, false},    {Qt::Key_Delete, Qt::NoModifier, 46, false},
        {Qt::Key_X, Qt::AltModifier, 0x58, true},       {Qt::Key_F10, Qt::NoModifier, 0x79, true},
    };
    for (const Case& c : cases) {
        QKeyEvent press(QEvent::KeyPress, c.qtKey, c.modifiers);
        QCoreApplication::sendEvent(view(), &press);
        const test::Recorded* key = window.last("key");
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(key->a, c.virtualKey) << "Qt key " << c.qtKey;
        EXPECT_EQ(key->b != 0, c.system) << "Qt key " << c.qtKey;
        // Cleared so that last("key") cannot return the previous case's record when a key is
        // dropped. `key` dangles from here on.
        window.log.clear();
    }
}

TEST_F(WindowMessages, MouseButtonsMovesWheelAndCapture) {
    // `button` is the one that changed and `held` the ones down after the event, which is why the
    // release below passes NoButton as held.
    auto mouse = [&](QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent event(type, at, view()->mapToGlobal(at), button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(view(), &event);
    };
    mouse(QEvent::MouseButtonPress, {12, 34}, Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseMove, {15, 36}, Qt::NoButton, Qt::LeftButton | Qt::RightButton);
    mouse(QEvent::MouseButtonRelease, {16, 37}, Qt::LeftButton, Qt::NoButton);
    mouse(QEvent::MouseButtonPress, {5, 6}, Qt::RightButton, Qt::RightButton);
    // The values must arrive unscaled and with their sign: 120 is one usual wheel step, -240 two
    // steps the other way.
    for (int delta : {120, -240}) {
        QWheelEvent wheel({1, 1}, view()->mapToGlobal(QPointF(1, 1)), {}, {0, delta}, Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(view(), &wheel);
    }
    ASSERT_EQ(window.count("leftDown"), 1u);
    EXPECT_EQ(window.last("leftDown")->a, 12);
    EXPECT_EQ(window.last("leftDown")->b, 34);
    EXPECT_EQ(window.last("move")->buttons, unsigned(MK_LBUTTON | MK_RBUTTON));
    EXPECT_EQ(window.last("leftUp")->a, 16);
    EXPECT_EQ(window.last("rightDown")->b, 6);
    EXPECT_EQ(window.log.back().what, "wheel");
    EXPECT_EQ(window.log.back().a, -240);

    EXPECT_FALSE(window.hasCapture());
    window.setCapture();
    EXPECT_TRUE(window.hasCapture());
    window.releaseCapture();
    EXPECT_FALSE(window.hasCapture());
}

// The mouse resting on the window asks it for the hint at that point; none is shown where
// it has none.
TEST_F(WindowMessages, ToolTipIsAskedForAtThePointerAndShown) {
    auto rest = [&](QPoint at) {
        QHelpEvent event(QEvent::ToolTip, at, view()->mapToGlobal(at));
        QCoreApplication::sendEvent(view(), &event);
    };
    // RecordingWindow has a hint only where x is below 50, so 200 gives an empty one. This goes
    // first, before any hint text is up that could hide a wrong result.
    rest({200, 30});
    ASSERT_EQ(window.count("toolTip"), 1u);
    EXPECT_TRUE(QToolTip::text().isEmpty());
    rest({20, 30});
    ASSERT_EQ(window.count("toolTip"), 2u);
    EXPECT_EQ(window.last("toolTip")->a, 20);
    EXPECT_EQ(window.last("toolTip")->b, 30);
    EXPECT_EQ(QToolTip::text().toStdString(), "left part");
}

// A pointer that comes to rest on the window asks for the hint there by itself.
TEST_F(WindowMessages, PointerAtRestAsksForTheHint) {
    QMouseEvent move(QEvent::MouseMove, QPointF(25, 35), view()->mapToGlobal(QPointF(25, 35)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    // Only a move is sent, no help event. The "toolTip" record must follow by itself within
    // pumpUntil's default two seconds.
    QCoreApplication::sendEvent(view(), &move);
    ASSERT_TRUE(test::pumpUntil([&] { return window.count("toolTip") > 0; }));
    EXPECT_EQ(window.last("toolTip")->a, 25);
    EXPECT_EQ(window.last("toolTip")->b, 35);
    EXPECT_EQ(QToolTip::text().toStdString(), "left part");
}

TEST_F(WindowMessages, TimersTickUntilKilled) {
    window.setTimer(1, 10);
    ASSERT_TRUE(test::pumpUntil([&] { return window.count("timer") >= 3; }));
    window.killTimer(1);
    size_t ticks = window.count("timer");
    // At 10 ms a tick, a timer that was still running would add several ticks in these 60 ms.
    test::pumpUntil([] { return false; }, 60);
    EXPECT_EQ(window.count("timer"), ticks);
    EXPECT_EQ(window.last("timer")->a, 1);
}

TEST_F(WindowMessages, CopyDataIsCopiedAndHandedOverInOrder) {
    std::thread sender([h = window.handle()] {
        for (int i = 0; i < 3; ++i) {
            // Each block has its own fill, 1, 2 and 3, so the checks on the first and last byte
            // notice swapped or mixed blocks.
            std::vector<unsigned char> block(66048, static_cast<unsigned char>(i + 1));
            EXPECT_TRUE(postCopyData(h, 1000 + i, block.data(), block.size()));
            // Had the post kept a pointer instead of a copy, the receiver would find 0xEE.
            block.assign(block.size(), 0xEE);  // the sender may reuse its buffer at once
        }
        // An empty block is still delivered, and the negative number shows that the data word
        // keeps its sign.
        EXPECT_TRUE(postCopyData(h, -5, nullptr, 0));
    });
    // The sender ends before any message is handled, so all four posts must succeed without
    // waiting for the receiver.
    sender.join();
    ASSERT_TRUE(test::pumpUntil([&] { return window.copies.size() == 4; }));
    EXPECT_EQ(window.copyWords, (std::vector<intptr_t>{1000, 1001, 1002, -5}));
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(window.copies[i].size(), 66048u);
        EXPECT_EQ(window.copies[i].front(), i + 1);
        EXPECT_EQ(window.copies[i].back(), i + 1);
    }
    EXPECT_TRUE(window.copies[3].empty());
}

TEST_F(WindowMessages, FullMailboxRefusesInsteadOfBlocking) {
    int word = 7;
    // Nothing is pumped in this loop, so no entry leaves the mailbox and the next post meets it
    // exactly full.
    for (size_t i = 0; i < kCopyDataMailboxSize; ++i) EXPECT_TRUE(postCopyData(window.handle(), i, &word, sizeof word));
    EXPECT_FALSE(postCopyData(window.handle(), 99, &word, sizeof word));
    ASSERT_TRUE(test::pumpUntil([&] { return window.copies.size() == kCopyDataMailboxSize; }));
    // Delivery has emptied the mailbox, so posting works again after a refusal.
    EXPECT_TRUE(postCopyData(window.handle(), 100, &word, sizeof word));
}

TEST_F(WindowMessages, CloseDestroysAndTheHandleGoesStale) {
    // Taken while the window exists, to try the same handle again after it has closed.
    WindowHandle handle = window.handle();
    window.postCommand(1);  // queued before the window goes
    window.close();
    EXPECT_FALSE(window.exists());
    EXPECT_EQ(window.log.back().what, "destroy");
    EXPECT_FALSE(postCommand(handle, 2));
    EXPECT_FALSE(postCopyData(handle, 0, nullptr, 0));
    test::pumpUntil([] { return false; }, 30);
    EXPECT_EQ(window.count("command"), 0u) << "nothing reaches a destroyed window";
    // Destroying a second time must do nothing: the count of "destroy" records stays at one.
    window.destroy();
    EXPECT_EQ(window.count("destroy"), 1u);
}

TEST(WindowCreation, RefusedOrUnknownClassMeansNoWindow) {
    test::ensureGuiApplication();
    test::registerTestClass("RefusingTest");
    test::RecordingWindow refused;
    refused.refuseCreation = true;
    EXPECT_FALSE(refused.create("RefusingTest", "x", {0, 0, 300, 200}));
    EXPECT_FALSE(refused.exists());
    refused.destroy();
    // A window that refused its own creation gets no onDestroy, neither from create() nor from the
    // explicit destroy().
    EXPECT_EQ(refused.count("destroy"), 0u);

    test::RecordingWindow unknown;
    EXPECT_FALSE(unknown.create("NoSuchClass", "x", {0, 0, 300, 200}));
    // An unknown class fails before onCreate is reached, unlike the refusal above, which comes
    // from onCreate itself.
    EXPECT_EQ(unknown.count("create"), 0u);

    EXPECT_FALSE(registerWindowClass({"RefusingTest"})) << "a class registers once";
    EXPECT_TRUE(unregisterWindowClass("RefusingTest"));
    EXPECT_FALSE(unregisterWindowClass("RefusingTest"));
}

TEST(TerminationSignals, SigtermRunsTheHandlerOnTheGuiThread) {
    test::ensureGuiApplication();
    std::vector<std::thread::id> calls;
    closeOnTerminationSignals([&] { calls.push_back(std::this_thread::get_id()); });
    std::raise(SIGTERM);
    // Two signals are raised, but the checks ask for at least one call, so handling both in a
    // single call passes too.
    std::raise(SIGINT);
    EXPECT_TRUE(test::pumpUntil([&] { return !calls.empty(); }));
    test::pumpUntil([] { return false; }, 20);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), std::this_thread::get_id());
    // Replaces the handler, whose lambda refers to the local `calls` and must not run after this
    // test returns.
    closeOnTerminationSignals({});
}

TEST(MessageLoop, QuitPostedBeforeTheLoopEndsIt) {
    test::ensureGuiApplication();
    // The request is made before the loop runs, so it must be remembered; otherwise
    // runMessageLoop() would not return.
    postQuitMessage(3);
    EXPECT_EQ(runMessageLoop(), 3);
}

} // namespace
} // namespace kv
