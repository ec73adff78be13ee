/*
 * Plays several program copies inside one process by creating several InstanceEndpoint objects
 * with the same name. The first claim owns a Unix socket file in the runtime folder; a later claim
 * finds it answered, reports another running copy and has the first one's attached window restored
 * once messages are pumped. The other tests put a dead socket, a full backlog or an ordinary file
 * at the path and check which of the three claim results follows.
 */
#include "platform/gui/SingleInstance.h"

#include "GuiTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace kv {
namespace {

namespace fs = std::filesystem;

// Each test has a runtime folder of its own, as each user (and each test run) does.
class InstanceEndpoints : public ::testing::Test {
protected:
    void SetUp() override {
        test::ensureGuiApplication();
        std::string pattern = (fs::temp_directory_path() / "kv_rt_XXXXXX").string();
        // mkdtemp() writes the folder's final name over the X's in this string, so the name can be
        // used only after the call.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        runtime = pattern;
        // The old value is copied before setenv(), which may invalidate the pointer from getenv().
        // hadRuntime keeps an unset variable apart from an empty one, so that TearDown() can
        // restore either.
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        hadRuntime = old != nullptr;
        if (old) oldRuntime = old;
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    }
    void TearDown() override {
        if (hadRuntime) ::setenv("XDG_RUNTIME_DIR", oldRuntime.c_str(), 1);
        else ::unsetenv("XDG_RUNTIME_DIR");
        // Takes along socket files that endpoints of the test have left behind.
        fs::remove_all(runtime);
    }
    fs::path runtime;
    bool hadRuntime = false;
    std::string oldRuntime;
};

TEST_F(InstanceEndpoints, SecondClaimBringsTheFirstWindowToTheFront) {
    test::registerTestClass("InstanceTest");
    test::RecordingWindow window;
    ASSERT_TRUE(window.create("InstanceTest", "Kalvendor", {0, 0, 400, 300}));
    window.show(SW_SHOW);
    window.show(SW_MINIMIZE);
    // The window must really be minimized first; otherwise the later wait for a restored window
    // would succeed at once and prove nothing.
    ASSERT_TRUE(test::pumpUntil([&] { return window.isMinimized(); }));

    InstanceEndpoint first("Kalvendor");
    EXPECT_EQ(first.path(), (runtime / "Kalvendor.socket").string());
    ASSERT_EQ(first.claim(), InstanceEndpoint::Claim::first);
    first.attach(&window);

    InstanceEndpoint second("Kalvendor");
    // The claim has to return while the first copy is not handling messages, as both share this
    // thread; the pump below then lets the first copy act on the request.
    EXPECT_EQ(second.claim(), InstanceEndpoint::Claim::anotherRunning);
    EXPECT_TRUE(test::pumpUntil([&] { return !window.isMinimized(); })) << "the running copy was not restored";

    first.release();
    // Releasing removes the socket file as well, so the third claim starts from an empty path.
    EXPECT_FALSE(fs::exists(first.path()));
    InstanceEndpoint third("Kalvendor");
    EXPECT_EQ(third.claim(), InstanceEndpoint::Claim::first) << "after the first copy is gone";
}

TEST_F(InstanceEndpoints, RequestBeforeTheWindowExistsIsKept) {
    test::registerTestClass("InstanceTest");
    InstanceEndpoint first("Kalvendor");
    ASSERT_EQ(first.claim(), InstanceEndpoint::Claim::first);
    InstanceEndpoint second("Kalvendor");
    EXPECT_EQ(second.claim(), InstanceEndpoint::Claim::anotherRunning);
    // Gives the first endpoint 100 ms to receive the request while it has no window to show.
    test::pumpUntil([] { return false; }, 100);

    test::RecordingWindow window;
    ASSERT_TRUE(window.create("InstanceTest", "Kalvendor", {0, 0, 400, 300}));
    window.show(SW_MINIMIZE);
    ASSERT_TRUE(test::pumpUntil([&] { return window.isMinimized(); }));
    // No further claim is made after this, so only the request kept from before can restore the
    // window.
    first.attach(&window);
    EXPECT_TRUE(test::pumpUntil([&] { return !window.isMinimized(); }));
}

TEST_F(InstanceEndpoints, StaleEndpointOfACrashedCopyIsReplaced) {
    // A bound socket whose process is gone: the file stays and refuses connections.
    const std::string path = (runtime / "Kalvendor.socket").string();
    // The socket is bound but never listens, so connecting to it is refused; closing it does not
    // remove the file.
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address was zeroed and one byte is held back, so the path stays terminated even if it
    // were cut.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    ASSERT_TRUE(fs::exists(path));

    InstanceEndpoint endpoint("Kalvendor");
    EXPECT_EQ(endpoint.claim(), InstanceEndpoint::Claim::first);
    InstanceEndpoint second("Kalvendor");
    // Claiming first is not enough: the replaced socket must also take connections, which the
    // second claim tests.
    EXPECT_EQ(second.claim(), InstanceEndpoint::Claim::anotherRunning) << "the new endpoint answers";
}

// A running copy that does not take connections in time (busy, its backlog full) is still
// running: a second start must not take it for crashed and claim the endpoint.
TEST_F(InstanceEndpoints, BusyRunningCopyIsNeverTakenForCrashed) {
    InstanceEndpoint first("Kalvendor");
    ASSERT_EQ(first.claim(), InstanceEndpoint::Claim::first);
    // Without the event loop the first copy accepts nothing: fill its backlog.
    std::vector<int> pending;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, first.path().c_str(), sizeof address.sun_path - 1);
    // On a nonblocking socket a connect to a full backlog fails at once, where a blocking one
    // would wait forever here. The failing socket is stored before the break, so it is closed with
    // the others.
    for (int i = 0; i < 4096; ++i) {
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
        pending.push_back(fd);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) break;
    }
    ASSERT_LT(pending.size(), 4096u) << "the backlog never filled";

    InstanceEndpoint second("Kalvendor");
    EXPECT_EQ(second.claim(), InstanceEndpoint::Claim::anotherRunning);
    for (int fd : pending) ::close(fd);
    // Checks that the second claim did not remove or take over the first copy's socket while that
    // was busy.
    InstanceEndpoint third("Kalvendor");
    EXPECT_EQ(third.claim(), InstanceEndpoint::Claim::anotherRunning) << "the first copy still owns the endpoint";
}

TEST_F(InstanceEndpoints, SomethingElseAtThePathIsLeftAlone) {
    const fs::path path = runtime / "Kalvendor.socket";
    std::ofstream(path) << "not ours";
    InstanceEndpoint endpoint("Kalvendor");
    // An ordinary file is neither a running copy nor a dead socket, so the claim must give up
    // instead of deleting it.
    EXPECT_EQ(endpoint.claim(), InstanceEndpoint::Claim::unavailable);
    std::ifstream in(path);
    std::string content;
    std::getline(in, content);
    // Comparing the content also catches a file that was emptied or recreated under the same name.
    EXPECT_EQ(content, "not ours");
}

TEST_F(InstanceEndpoints, WithoutARuntimeFolderThePathIsPerUserInTheTempFolder) {
    ::unsetenv("XDG_RUNTIME_DIR");
    std::string path = instanceEndpointPath("Kalvendor");
    // The user id in the name keeps users who share the temp folder apart: id 1000 gives
    // "Kalvendor-1000.socket".
    EXPECT_NE(path.find("Kalvendor-" + std::to_string(::getuid()) + ".socket"), std::string::npos) << path;
    ::setenv("XDG_RUNTIME_DIR", "relative/folder", 1);
    EXPECT_EQ(instanceEndpointPath("Kalvendor"), path) << "a relative runtime folder is not used";
}

} // namespace
} // namespace kv
