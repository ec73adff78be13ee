// Starting the rig-control server in the running controller: a listen that fails is said
// on standard error and in a box once the main window is on the screen; the number of
// clients comes from the extra settings; only an address beyond loopback draws a warning.

#include "ControllerFixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "app/RemoteRig.h"
#include "remote/ListenAddress.h"
#include "settings/ExtraSettings.h"
#include "tests/support/Rigctl.h"

namespace kv {
namespace {

using test::ControllerTest;

class RemoteStart : public ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        saved_ = remoteOptions;
        remoteOptions.enabled = true;
        remoteOptions.port = 0;  // any free port
        remoteOptions.portGiven = true;
        remoteOptions.bindAddress = "127.0.0.1";
    }
    void TearDown() override {
        ControllerTest::TearDown();
        remoteOptions = saved_;
        std::vector<std::string> none;
        extraSettings.parse("", none);
    }
    // Makes the window, then shows it and lets the timer run until `boxesWanted` boxes came
    // (none: a few ticks); what standard error got.
    std::string createAndShow(size_t& boxesBeforeShow, size_t boxesWanted) {
        ::testing::internal::CaptureStderr();
        const bool made = window.create(kMainWindowClass, kMainWindowClass, {50, 50, 850, 650});
        boxesBeforeShow = boxes.size();
        window.show(SW_SHOWNORMAL);
        test::pumpUntil([&] { return boxesWanted > 0 && boxes.size() >= boxesWanted; }, boxesWanted > 0 ? 3000 : 300);
        const std::string errors = ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(made);
        return errors;
    }
    RemoteOptions saved_;
};

TEST_F(RemoteStart, AFailedListenIsSaidOnStandardErrorAndInABoxAfterTheWindowShows) {
    // A port taken by another socket, and an address that is not this computer's.
    const int taken = ::socket(AF_INET, SOCK_STREAM, 0);
    const int takenPort = test::bindLoopback(taken);
    ASSERT_EQ(::listen(taken, 1), 0);
    struct Case {
        const char* address;
        int port;
        const char* reason;
    };
    const Case cases[] = {
        {"127.0.0.1", takenPort, "Address already in use"},
        {"8.8.8.8", 4532, "Cannot assign requested address"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.address);
        remoteOptions.bindAddress = k.address;
        remoteOptions.port = k.port;
        boxes.clear();
        size_t early = 0;
        const std::string errors = createAndShow(early, 1);
        const std::string text = std::string("Remote control: cannot listen on ") + k.address + " port " +
                                 std::to_string(k.port) + ": " + k.reason + ".";
        EXPECT_NE(errors.find("Kalvendor: " + text + "\n"), std::string::npos) << errors;
        EXPECT_EQ(early, 0u) << "a box while the window was being made is never seen";
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, text);
        EXPECT_EQ(boxes[0].caption, "Remote control");
        EXPECT_EQ(c().remoteServer, nullptr);
        window.destroy();
        processPendingMessages();
    }
    ::close(taken);
}

TEST_F(RemoteStart, TheClientLimitComesFromTheExtraSettingsAndLoopbackDrawsNoWarning) {
    struct Case {
        const char* extra;
        int clients;
        const char* problem;  // on standard error, or null
    };
    const Case cases[] = {
        {"", RigctlServer::kDefaultMaxClients, nullptr},
        {"remote.clients = 3\n", 3, nullptr},
        {"remote.clients = 0\n", RigctlServer::kDefaultMaxClients, "remote.clients"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.extra);
        std::vector<std::string> problems;
        extraSettings.parse(k.extra, problems);
        size_t early = 0;
        const std::string errors = createAndShow(early, 0);
        ASSERT_NE(c().remoteServer, nullptr) << errors;
        EXPECT_EQ(c().remoteServer->maxClients(), k.clients);
        EXPECT_EQ(extraSettings.get("remote.clients"), k.problem ? "0" : std::to_string(k.clients));
        if (k.problem) {
            EXPECT_NE(errors.find(std::string("Kalvendor-extra.ini: ")), std::string::npos) << errors;
            EXPECT_NE(errors.find(k.problem), std::string::npos) << errors;
        }
        EXPECT_EQ(errors.find("warning"), std::string::npos) << errors;
        EXPECT_TRUE(boxes.empty());
        window.destroy();
        processPendingMessages();
    }
}

// What hamlib's client prints for `arguments`, run on another thread while this one runs
// the program's GUI (which carries out the sets).
std::string rigctlWhilePumping(int port, const std::string& arguments) {
    std::string reply;
    std::atomic<bool> done{false};
    std::thread client([&] {
        reply = test::rigctl(port, arguments);
        done = true;
    });
    test::pumpUntil([&] { return done.load(); }, 20000);
    client.join();
    return reply;
}

// A scanner tunes away from a strong station and reads at once: the level is that of the
// new frequency (within a few dB of what it reads there later), not the old station's,
// though the receiver's LO moved and its samples of the old LO were still on their way.
TEST_F(RemoteStart, AStrengthReadRightAfterTuningIsOfTheNewFrequency) {
    if (!test::rigctlInstalled())
        GTEST_SKIP() << "rigctl is not installed (Debian package libhamlib-utils; scripts/setup installs it)";
    size_t early = 0;
    createAndShow(early, 0);
    ASSERT_NE(c().remoteServer, nullptr);
    const int port = c().remoteServer->port();
    EXPECT_EQ(rigctlWhilePumping(port, "F 7000000 M USB 0"), "");
    ASSERT_TRUE(test::pumpUntil([&] { return std::atoi(rigctlWhilePumping(port, "l STRENGTH").c_str()) > 20; }, 10000))
        << "the USB tone at 7000000 is not heard";
    const std::string scanned = rigctlWhilePumping(port, "F 6990000 M USB 0 l STRENGTH");
    test::pumpUntil([] { return false; }, 1500);
    const int settled = std::atoi(rigctlWhilePumping(port, "l STRENGTH").c_str());
    EXPECT_LT(settled, 0) << "the LSB station at 6990000 is weak in USB";
    EXPECT_NEAR(std::atoi(scanned.c_str()), settled, 6) << scanned;
}

TEST(ListenAddress, LoopbackAddressesAndTheWarningBeyondThem) {
    for (const char* address : {"127.0.0.1", "127.1.2.3", "::1", "::ffff:127.0.0.1"})
        EXPECT_TRUE(isLoopbackAddress(address)) << address;
    for (const char* address : {"0.0.0.0", "::", "192.168.1.10", "8.8.8.8", "::ffff:10.0.0.1", "localhost", ""})
        EXPECT_FALSE(isLoopbackAddress(address)) << address;
    EXPECT_EQ(beyondLoopbackWarning("0.0.0.0", 4532),
              "warning: the remote control listens on 0.0.0.0 port 4532, beyond this computer: anyone on the "
              "network who can reach that port can tune this receiver (the protocol has no password)");
}

} // namespace
} // namespace kv
