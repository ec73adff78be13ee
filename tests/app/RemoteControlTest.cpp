// End to end: the real program with --remote on the simulated receiver, driven by hamlib's
// own client as logging and tracking programs drive it.

#include "AppTestSupport.h"
#include "ProgramProcess.h"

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
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t length = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
    ::close(fd);
    return ntohs(a.sin_port);
}

std::string rigctl(int port, const std::string& arguments) {
    const std::string command =
        "rigctl -m 2 -r 127.0.0.1:" + std::to_string(port) + " " + arguments + " 2>&1";
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
        ::pclose(pipe);
    }
    return output;
}

TEST(ProgramRemoteControl, HamlibsClientTunesTheRunningProgramAndTheSettingsFollow) {
    if (std::system("command -v rigctl >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "rigctl is not installed (Debian package libhamlib-utils; scripts/setup installs it)";
    test::Workplace place;
    const int port = freePort();
    Program program(place.work(), place.runtime(), {{"--remote=" + std::to_string(port)}, {}});
    ASSERT_TRUE(waitFor([&] {
        const test::Bytes trace = test::readFile(place.work() / "dtrace.txt");
        return std::string(trace.begin(), trace.end()).find(" cr1\n") != std::string::npos &&
               rigctl(port, "f").find_first_of("0123456789") == 0;
    })) << "the program did not start serving on port " << port;

    EXPECT_EQ(rigctl(port, "F 7050000"), "");
    EXPECT_EQ(rigctl(port, "f"), "7050000\n");
    EXPECT_EQ(rigctl(port, "M LSB 2400"), "");
    EXPECT_EQ(rigctl(port, "m"), "LSB\n2400\n");
    const std::string strength = rigctl(port, "l STRENGTH");
    ASSERT_FALSE(strength.empty());
    const int db = std::atoi(strength.c_str());
    EXPECT_GE(db, -54);
    EXPECT_LE(db, 56);
    EXPECT_NE(rigctl(port, "F 45000000").find("error"), std::string::npos) << "outside the receiver's range";
    EXPECT_EQ(rigctl(port, "f"), "7050000\n");
    EXPECT_NE(rigctl(port, "\\dump_state"), "");

    program.signal(SIGTERM);
    ASSERT_EQ(program.wait(), 0);
    const test::Bytes file = test::readFile(place.work() / "Kalvendor.ini");
    ASSERT_EQ(file.size(), 936u);
    EXPECT_EQ(test::fieldAt<int32_t>(file, 20), 7050000) << "tunedHz";
    EXPECT_EQ(test::fieldAt<int32_t>(file, 212), 3) << "mode LSB";
}

} // namespace
} // namespace kv
