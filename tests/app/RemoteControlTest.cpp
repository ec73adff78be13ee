// End to end: the real program with --remote on the simulated receiver, driven by hamlib's
// own client as logging and tracking programs drive it.

#include "AppTestSupport.h"
#include "ProgramProcess.h"
#include "tests/support/Rigctl.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace kv {
namespace {

namespace fs = std::filesystem;
using test::Program;
using test::waitFor;

// A loopback port nobody listens on now.
int freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int port = test::bindLoopback(fd);
    ::close(fd);
    // The socket is closed by now, which leaves the port free for the program under test to bind.
    return port;
}

TEST(ProgramRemoteControl, HamlibsClientTunesTheRunningProgramAndTheSettingsFollow) {
    if (!test::rigctlInstalled())
        GTEST_SKIP() << "rigctl is not installed (Debian package libhamlib-utils; scripts/setup installs it)";
    test::Workplace place;
    const int port = freePort();
    Program program(place.work(), place.runtime(), {{"--remote=" + std::to_string(port)}, {}});
    ASSERT_TRUE(waitFor([&] {
        const test::Bytes trace = test::readFile(place.work() / "dtrace.txt");
        return std::string(trace.begin(), trace.end()).find(" cr1\n") != std::string::npos &&
               test::rigctl(port, "f").find_first_of("0123456789") == 0;
    })) << "the program did not start serving on port " << port;

    EXPECT_EQ(test::rigctl(port, "F 7050000"), "");
    EXPECT_EQ(test::rigctl(port, "f"), "7050000\n");
    EXPECT_EQ(test::rigctl(port, "M LSB 2400"), "");
    EXPECT_EQ(test::rigctl(port, "m"), "LSB\n2400\n");
    // Widths the filter box cannot hold are brought within it, and read back as applied:
    // USB from 300 Hz up to the box's 3000 Hz at most, and at least 1 Hz wide.
    // (Each read is a client of its own: hamlib's client answers a read after its own set from
    // what it set.)
    EXPECT_EQ(test::rigctl(port, "M USB 100000"), "");
    EXPECT_EQ(test::rigctl(port, "m"), "USB\n2700\n");
    EXPECT_EQ(test::rigctl(port, "M USB 1"), "");
    const std::string narrow = test::rigctl(port, "m");
    ASSERT_EQ(narrow.rfind("USB\n", 0), 0u) << narrow;
    EXPECT_EQ(std::atoi(narrow.c_str() + 4), 1);
    EXPECT_EQ(test::rigctl(port, "M LSB 2400"), "");
    const std::string strength = test::rigctl(port, "l STRENGTH");
    ASSERT_FALSE(strength.empty());
    const int db = std::atoi(strength.c_str());
    EXPECT_GE(db, -54);
    EXPECT_LE(db, 56);
    EXPECT_NE(test::rigctl(port, "F 45000000").find("error"), std::string::npos) << "outside the receiver's range";
    EXPECT_EQ(test::rigctl(port, "f"), "7050000\n");
    EXPECT_NE(test::rigctl(port, "\\dump_state"), "");

    program.signal(SIGTERM);
    ASSERT_EQ(program.wait(), 0);
    const test::Bytes file = test::readFile(place.work() / "Kalvendor.ini");
    ASSERT_EQ(file.size(), 936u);
    EXPECT_EQ(test::fieldAt<int32_t>(file, 20), 7050000) << "tunedHz";
    EXPECT_EQ(test::fieldAt<int32_t>(file, 212), 3) << "mode LSB";
}

} // namespace
} // namespace kv

namespace kv {
namespace {

TEST(ProgramRemoteControl, WithoutAPortTheOneKeptInTheExtraSettingsIsUsed) {
    if (!test::rigctlInstalled())
        GTEST_SKIP() << "rigctl is not installed (Debian package libhamlib-utils; scripts/setup installs it)";
    test::Workplace place;
    const int port = freePort();
    {
        // The file is closed, and thereby flushed, before the program starts and reads it.
        std::FILE* extra = std::fopen((place.work() / "Kalvendor-extra.ini").c_str(), "w");
        ASSERT_NE(extra, nullptr);
        std::fprintf(extra, "remote.port = %d\n", port);
        std::fclose(extra);
    }
    // The command line names no port here, so an answer on this one shows that the number came
    // from the extra settings file.
    Program program(place.work(), place.runtime(), {{"--remote"}, {}});
    // A failed wait is recorded without leaving the test, so the program is still told to end and
    // waited for.
    EXPECT_TRUE(waitFor([&] { return test::rigctl(port, "f").find_first_of("0123456789") == 0; }))
        << "the program did not serve on the saved port " << port;
    program.signal(SIGTERM);
    ASSERT_EQ(program.wait(), 0);
}

} // namespace
} // namespace kv
