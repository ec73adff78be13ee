/*
 * Replaces the user with a responder function, so that message boxes are answered without anyone
 * clicking and their requests can be examined. One test covers boxes with an owner and from
 * another thread, the other the assertion report, which has to run in a child process because it
 * ends the process.
 */
#include "platform/gui/MessageBox.h"

#include "GuiTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

namespace kv {
namespace {

TEST(MessageBoxes, TheResponderSeesEveryBoxAndAnswersIt) {
    test::ensureGuiApplication();
    test::registerTestClass("BoxOwner");
    test::RecordingWindow owner;
    ASSERT_TRUE(owner.create("BoxOwner", "owner", {0, 0, 300, 200}));

    std::vector<MessageBoxRequest> seen;
    setMessageBoxResponder([&](const MessageBoxRequest& r) {
        seen.push_back(r);
        // A box with MB_YESNO gets IDNO and the plain MB_OK box gets IDOK, so each result shows
        // which request it answers.
        return r.flags & MB_YESNO ? IDNO : IDOK;
    });
    EXPECT_EQ(messageBox(&owner, "Q210 not found, verify USB connection \r\nContinue ?", "Warning ",
                         MB_YESNO | MB_ICONWARNING),
              IDNO);
    int fromThread = 0;
    // join() blocks this thread, so the box must be answered without its event loop; it also
    // orders the thread's writes before the checks below.
    std::thread([&] { fromThread = messageBox(nullptr, "Unknown", "Exception", MB_OK | MB_ICONWARNING); }).join();
    // The responder refers to the local `seen` and must be gone before that vector is.
    setMessageBoxResponder({});

    EXPECT_EQ(fromThread, IDOK);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].owner, &owner);
    EXPECT_EQ(seen[0].caption, "Warning ");
    EXPECT_EQ(seen[0].flags, unsigned(MB_YESNO | MB_ICONWARNING));
    EXPECT_EQ(seen[1].owner, nullptr);
    EXPECT_EQ(seen[1].text, "Unknown");
}

TEST(MessageBoxesDeathTest, AssertionReportsAndEndsTheProcessAtOnce) {
    // This style runs the test binary anew for the child instead of continuing from a plain fork,
    // which matters once a process has threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto report = [] {
        setMessageBoxResponder([](const MessageBoxRequest& r) {
            std::fprintf(stderr, "[%s|%s|%u]\n", r.caption.c_str(), r.text.c_str(), r.flags);
            return IDOK;
        });
        reportAssertion("count > 0", "Player.cpp", 120);
    };
    // The pattern is a regular expression, hence the escaped brackets and bars; the 48 at its end
    // is r.flags as printed by %u.
    EXPECT_EXIT(report(), ::testing::ExitedWithCode(255),
                "\\[Assertion Failed\\|\"count > 0\" in file Player.cpp, line 120\\|48\\]");
}

} // namespace
} // namespace kv
