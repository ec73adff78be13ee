// A termination signal while a nested loop runs (a message box, a file chooser, a modal
// dialog, each owned by a window): the loop returns as cancelled first, and only then does
// the close that tears the owner down run, outside the loop; no widget is freed twice.

#include "DialogTestSupport.h"

#include "platform/dialog/FileDialog.h"
#include "platform/gui/MessageBox.h"
#include "platform/gui/ModalLoops.h"
#include "platform/gui/TerminationSignals.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <string>
#include <vector>

namespace kv {
namespace {

struct LoopCase {
    const char* name;
    // Runs the loop owned by `owner`; the text of its answer.
    std::function<std::string(const Window& owner)> run;
};

void PrintTo(const LoopCase& c, std::ostream* out) { *out << c.name; }

class ShutdownWithLoopOpen : public ::testing::TestWithParam<LoopCase> {
protected:
    void TearDown() override {
        closeOnTerminationSignals({});
        resetModalLoopsForTests();
        processPendingMessages();
    }
};

TEST_P(ShutdownWithLoopOpen, LoopReturnsCancelledBeforeTheOwnerGoes) {
    test::ensureGuiApplication();
    test::registerTestClass("ShutdownOwner");
    auto owner = std::make_unique<test::RecordingWindow>();
    ASSERT_TRUE(owner->create("ShutdownOwner", "Owner", {100, 100, 700, 500}));
    owner->show(SW_SHOWNORMAL);
    std::vector<std::string> order;
    closeOnTerminationSignals([&] {
        order.push_back("close");
        owner.reset();  // the main window goes, and with it every widget it owns
    });
    // The signal arrives once the loop runs.
    QTimer::singleShot(0, [] { std::raise(SIGTERM); });
    order.push_back(GetParam().run(*owner));
    EXPECT_TRUE(test::pumpUntil([&] { return order.size() == 2; }));
    EXPECT_EQ(order, (std::vector<std::string>{"cancelled", "close"}));
    EXPECT_EQ(owner, nullptr);

    // Once the shutdown has begun, a loop asked for is answered at once, unseen.
    test::registerTestClass("ShutdownLate");
    test::RecordingWindow late;
    ASSERT_TRUE(late.create("ShutdownLate", "Late", {100, 100, 700, 500}));
    EXPECT_EQ(GetParam().run(late), "cancelled");
}

std::string chooserAnswer(const Window& owner) {
    FileDialogRequest request;
    request.owner = &owner;
    request.title = "Select memory";
    request.filters = {{"kalvendor ini files", "*.ini"}};
    const auto chosen = chooseFile(request);
    return chosen ? "chose " + *chosen : "cancelled";
}

std::string boxAnswer(const Window& owner) {
    const int answer = messageBox(&owner, "Replace it?", "Kalvendor", MB_YESNOCANCEL | MB_ICONQUESTION);
    return answer == IDCANCEL ? "cancelled" : "answered " + std::to_string(answer);
}

std::string modalAnswer(const Window& owner) {
    struct Modal : test::RecordingDialog {
        void onCommand(int id, int code) override {
            RecordingDialog::onCommand(id, code);
            if (id == kDialogCancel) endDialog(kDialogCancel);
        }
    } modal;
    const int result = modal.runModal(test::kAllKinds, &owner);
    return result == kDialogCancel && !modal.exists() ? "cancelled" : "ended " + std::to_string(result);
}

INSTANTIATE_TEST_SUITE_P(Loops, ShutdownWithLoopOpen,
                         ::testing::Values(LoopCase{"FileChooser", chooserAnswer}, LoopCase{"MessageBox", boxAnswer},
                                           LoopCase{"ModalDialog", modalAnswer}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace kv
