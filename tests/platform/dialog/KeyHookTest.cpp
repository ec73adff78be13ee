// Key hooks: every key press the window system hands to any of the program's windows passes
// them first, once, newest hook first; a hook that uses a key up keeps it from the window.

#include "DialogTestSupport.h"

#include "platform/dialog/KeyHook.h"
#include "platform/gui/VirtualKeys.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

class KeyHookTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::ensureGuiApplication();
        test::registerTestClass("KeyHookTest");
        ASSERT_TRUE(window.create("KeyHookTest", "Hooked", {50, 50, 450, 350}));
        window.show(SW_SHOWNORMAL);
        window.bringToFront();
        ASSERT_TRUE(test::pumpUntil([&] { return window.paints > 0; }));
    }
    void TearDown() override {
        for (KeyHookId id : hooks) removeKeyHook(id);
    }
    KeyHookId hook(std::vector<std::string>& seen, const std::string& name, int usedKey) {
        KeyHookId id = installKeyHook([&seen, name, usedKey](int key) {
            seen.push_back(name + ":" + std::to_string(key));
            return key == usedKey;
        });
        hooks.push_back(id);
        return id;
    }
    std::vector<int> windowKeys() const {
        std::vector<int> keys;
        for (const test::Recorded& r : window.log)
            if (r.what == "key") keys.push_back(r.a);
        return keys;
    }
    test::RecordingWindow window;
    std::vector<KeyHookId> hooks;
};

TEST_F(KeyHookTest, HooksSeeEachPressOnceNewestFirstAndMayUseItUp) {
    std::vector<std::string> seen;
    hook(seen, "old", VK_ESCAPE);
    hook(seen, "new", VK_RETURN);
    ASSERT_TRUE(pressKey(VK_RETURN));  // used up by the newest hook
    ASSERT_TRUE(pressKey(VK_ESCAPE));  // passes the newest, used up by the older one
    ASSERT_TRUE(pressKey(VK_NUMPAD0 + 7)); // nobody wants it: the window gets it
    EXPECT_EQ(seen, (std::vector<std::string>{"new:13", "new:27", "old:27", "new:103", "old:103"}));
    EXPECT_EQ(windowKeys(), (std::vector<int>{VK_NUMPAD0 + 7}));

    // Keys handed to a window directly do not pass the hooks.
    seen.clear();
    window.sendKey(VK_RETURN);
    EXPECT_TRUE(seen.empty());
}

TEST_F(KeyHookTest, HooksSeeKeysOfDialogsTooUntilRemoved) {
    std::vector<std::string> seen;
    KeyHookId id = hook(seen, "h", VK_DELETE);
    test::RecordingDialog dialog;
    ASSERT_TRUE(dialog.create(test::kAllKinds, &window));
    dialog.bringToFront();
    dialog.setFocus(test::kGainEdit);
    processPendingMessages();
    dialog.setText(test::kGainEdit, "12");
    ASSERT_TRUE(pressKey(VK_DELETE));
    ASSERT_TRUE(pressKey(VK_0 + 5));
    EXPECT_EQ(seen, (std::vector<std::string>{"h:46", "h:53"}));
    // "5" reached the edit; the edit's caret sits at its end.
    EXPECT_EQ(dialog.text(test::kGainEdit), "125");

    removeKeyHook(id);
    removeKeyHook(id);  // harmless twice
    ASSERT_TRUE(pressKey(VK_DELETE));
    EXPECT_EQ(seen.size(), 2u);
    dialog.destroy();
    processPendingMessages();
}

} // namespace
} // namespace kv
