// The rig-control server over real loopback sockets, with a receiver stand-in whose sets
// finish when the test says so: several clients at once, a set that takes long delays only
// its own client, floods and silent clients are dealt with, and hamlib's own client talks to it.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "remote/RigctlServer.h"
#include "tests/support/Rigctl.h"

namespace kv {
namespace {

using namespace std::chrono_literals;

// The receiver as the GUI thread would run it: sets are queued and carried out by `pump`
// (or never, while `hold` is on).
class FakeRig final : public RigControl {
public:
    RigState state() const override {
        std::lock_guard<std::mutex> hold(lock_);
        return state_;
    }
    void apply(const RigRequest& request, std::function<void(int)> done) override {
        std::lock_guard<std::mutex> hold(lock_);
        queued_.push_back({request, std::move(done)});
    }
    // Carries out every queued set, as the GUI thread does between its other work.
    void pump() {
        std::vector<std::pair<RigRequest, std::function<void(int)>>> work;
        {
            std::lock_guard<std::mutex> hold(lock_);
            work.swap(queued_);
        }
        for (auto& [request, done] : work) {
            {
                std::lock_guard<std::mutex> hold(lock_);
                if (request.kind == RigRequest::Kind::Frequency) state_.frequencyHz = request.frequencyHz;
                if (request.kind == RigRequest::Kind::Mode) {
                    state_.mode = request.mode;
                    if (request.passbandHz > 0) state_.passbandHz = request.passbandHz;
                }
            }
            done(0);
        }
    }
    // The S-meter's newest level, measured under the receiver parameters of `generation`.
    void measure(int32_t db, uint32_t generation) {
        std::lock_guard<std::mutex> hold(lock_);
        state_.strengthDb = db;
        state_.strengthGeneration = generation;
    }
    void changeParams(uint32_t generation) {
        std::lock_guard<std::mutex> hold(lock_);
        state_.paramsGeneration = generation;
        state_.levelsArriving = true;
    }
    size_t queued() const {
        std::lock_guard<std::mutex> hold(lock_);
        return queued_.size();
    }

private:
    mutable std::mutex lock_;
    RigState state_{7000000, 2, 2400, -30, 0.5, 0, 20};
    std::vector<std::pair<RigRequest, std::function<void(int)>>> queued_;
};

int connectTo(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Reads until `expectedLines` newlines arrived or `limit` passed.
std::string readLines(int fd, int expectedLines, std::chrono::milliseconds limit = 3000ms) {
    std::string got;
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::count(got.begin(), got.end(), '\n') < expectedLines) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
        char buffer[4096];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        got.append(buffer, static_cast<size_t>(n));
    }
    return got;
}

std::string ask(int fd, const std::string& line, int replyLines) {
    const std::string sent = line + "\n";
    EXPECT_EQ(::send(fd, sent.data(), sent.size(), MSG_NOSIGNAL), static_cast<ssize_t>(sent.size()));
    return readLines(fd, replyLines);
}

bool closedByPeer(int fd, std::chrono::milliseconds limit = 3000ms) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(limit.count())) <= 0) return false;
    char byte;
    return ::recv(fd, &byte, 1, 0) <= 0;
}

class RigctlServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(server.start("127.0.0.1", 0, error)) << error;
        ASSERT_GT(server.port(), 0);
    }
    FakeRig rig;
    RigctlServer server{rig};
};

TEST_F(RigctlServerTest, AnswersGetsAtOnceAndSetsWhenTheReceiverCarriedThemOut) {
    const int fd = connectTo(server.port());
    ASSERT_GE(fd, 0);
    EXPECT_EQ(ask(fd, "f", 1), "7000000\n");
    EXPECT_EQ(ask(fd, "m", 2), "USB\n2400\n");

    // The set waits for the receiver; the client's next line waits behind it.
    const std::string sent = "F 7050000\nf\n";
    ASSERT_EQ(::send(fd, sent.data(), sent.size(), 0), static_cast<ssize_t>(sent.size()));
    EXPECT_EQ(readLines(fd, 1, 200ms), "");
    for (int i = 0; i < 100 && rig.queued() == 0; ++i) std::this_thread::sleep_for(5ms);
    rig.pump();
    EXPECT_EQ(readLines(fd, 2), "RPRT 0\n7050000\n");
    ::close(fd);
}

TEST_F(RigctlServerTest, ASetTheReceiverNeverFinishesTimesOutWithoutDelayingOthers) {
    const int slow = connectTo(server.port());
    const int other = connectTo(server.port());
    ASSERT_GE(slow, 0);
    ASSERT_GE(other, 0);
    const std::string sent = "+F 7100000\n";
    ASSERT_EQ(::send(slow, sent.data(), sent.size(), 0), static_cast<ssize_t>(sent.size()));

    // The GUI side is "busy": the set is never carried out. Another client's reads go on.
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(ask(other, "f", 1), "7000000\n");
    EXPECT_LT(std::chrono::steady_clock::now() - started, 500ms);

    EXPECT_EQ(readLines(slow, 2, 4000ms), "set_freq: 7100000\nRPRT -5\n");
    rig.pump();  // the late answer finds nobody waiting and is dropped
    EXPECT_EQ(ask(slow, "f", 1), "7100000\n");
    ::close(slow);
    ::close(other);
}

TEST_F(RigctlServerTest, FloodsSilentClientsAndCrowdsDoNotStopTheServer) {
    // A line that never ends is cut off at the line limit.
    const int flood = connectTo(server.port());
    ASSERT_GE(flood, 0);
    const std::string junk(1 << 20, 'x');
    size_t sentBytes = 0;
    while (sentBytes < junk.size()) {
        const ssize_t n = ::send(flood, junk.data() + sentBytes, junk.size() - sentBytes, MSG_NOSIGNAL);
        if (n <= 0) break;
        sentBytes += static_cast<size_t>(n);
    }
    EXPECT_TRUE(closedByPeer(flood));
    ::close(flood);

    // A client that asks and asks but never reads is dropped once too much waits for it.
    const int deaf = connectTo(server.port());
    ASSERT_GE(deaf, 0);
    int bufferSize = 4096;
    ::setsockopt(deaf, SOL_SOCKET, SO_RCVBUF, &bufferSize, sizeof bufferSize);
    std::string requests;
    for (int i = 0; i < 400; ++i) requests += "\\dump_state\n";
    for (int round = 0; round < 20; ++round) {
        if (::send(deaf, requests.data(), requests.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0) break;
        std::this_thread::sleep_for(10ms);
    }

    // Twenty clients at once: the first ones are served, the rest told the server is full.
    std::vector<int> crowd;
    int served = 0;
    int refused = 0;
    for (int i = 0; i < 20; ++i) {
        const int fd = connectTo(server.port());
        ASSERT_GE(fd, 0);
        crowd.push_back(fd);
        const std::string reply = ask(fd, "f", 1);
        if (reply == "7000000\n") ++served;
        else if (reply == "RPRT -14\n") ++refused;
    }
    EXPECT_GE(served, RigctlServer::kDefaultMaxClients - 2);
    EXPECT_EQ(served + refused, 20);
    for (int fd : crowd) ::close(fd);
    ::close(deaf);

    // And the server still answers.
    for (int i = 0; i < 100 && server.clientCount() > 0; ++i) std::this_thread::sleep_for(10ms);
    const int late = connectTo(server.port());
    EXPECT_EQ(ask(late, "f", 1), "7000000\n");
    ::close(late);
}

// Silent connections cannot lock the others out: when the server is full, the client that
// has asked nothing for longest makes room, once that is 30 s or more. The server's clock is
// the test's, so no real time passes.
TEST(RigctlServerIdle, AFullServerClosesTheClientIdleLongestToMakeRoom) {
    FakeRig rig;
    RigctlServer server(rig, 4);
    std::atomic<int64_t> seconds{1000};
    server.setClock([&] { return RigctlServer::Clock::time_point(std::chrono::seconds(seconds.load())); });
    std::string error;
    ASSERT_TRUE(server.start("127.0.0.1", 0, error)) << error;
    EXPECT_EQ(server.maxClients(), 4);

    std::vector<int> clients;
    for (int i = 0; i < 4; ++i) {
        clients.push_back(connectTo(server.port()));
        ASSERT_EQ(ask(clients.back(), "f", 1), "7000000\n") << i;
    }
    // Full, and everyone asked just now: the fifth is refused.
    const int early = connectTo(server.port());
    EXPECT_EQ(readLines(early, 1), "RPRT -14\n");
    ::close(early);

    // 20 s later client 0 asks again, a second after that clients 1 and 3; 15 s on, client 2
    // has been idle for 36 s, the others for 16 and 15 s: client 2 makes room for a newcomer.
    seconds += 20;
    ASSERT_EQ(ask(clients[0], "f", 1), "7000000\n");
    seconds += 1;
    for (int i : {1, 3}) ASSERT_EQ(ask(clients[i], "f", 1), "7000000\n") << i;
    seconds += 15;
    const int newcomer = connectTo(server.port());
    EXPECT_EQ(ask(newcomer, "f", 1), "7000000\n");
    EXPECT_TRUE(closedByPeer(clients[2]));

    // No one else has been idle for 30 s: the next is refused. 16 s on, clients 0 and 1 have
    // been idle for 32 and 31 s: client 0 gives way.
    const int refused = connectTo(server.port());
    EXPECT_EQ(readLines(refused, 1), "RPRT -14\n");
    ::close(refused);
    seconds += 16;
    ASSERT_EQ(ask(clients[3], "f", 1), "7000000\n");
    const int last = connectTo(server.port());
    EXPECT_EQ(ask(last, "f", 1), "7000000\n");
    EXPECT_TRUE(closedByPeer(clients[0]));
    EXPECT_EQ(ask(clients[1], "f", 1), "7000000\n");
    EXPECT_EQ(server.clientCount(), 4);
    for (int fd : clients) ::close(fd);
    ::close(newcomer);
    ::close(last);
}

TEST_F(RigctlServerTest, AStrengthReadAfterAChangeWaitsForALevelMeasuredAfterIt) {
    const int scanner = connectTo(server.port());
    const int other = connectTo(server.port());
    ASSERT_GE(scanner, 0);
    ASSERT_GE(other, 0);
    rig.changeParams(2);  // tuned: the level of generation 0 is the previous station's
    const std::string sent = "l STRENGTH\nf\n";
    ASSERT_EQ(::send(scanner, sent.data(), sent.size(), 0), static_cast<ssize_t>(sent.size()));
    EXPECT_EQ(readLines(scanner, 1, 200ms), "");
    EXPECT_EQ(ask(other, "f", 1), "7000000\n");  // nobody else waits
    rig.measure(-25, 1);                           // a block half of the old tuning
    EXPECT_EQ(readLines(scanner, 1, 200ms), "");
    rig.measure(-14, 2);
    EXPECT_EQ(readLines(scanner, 2), "-14\n7000000\n");
    ::close(scanner);

    // A client that sends its request and closes its side still gets the answer.
    rig.changeParams(3);
    const int oneShot = connectTo(server.port());
    const std::string request = "l STRENGTH\n";
    ASSERT_EQ(::send(oneShot, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));
    ::shutdown(oneShot, SHUT_WR);
    EXPECT_EQ(readLines(oneShot, 1, 200ms), "");
    rig.measure(-20, 3);
    EXPECT_EQ(readLines(oneShot, 1), "-20\n");
    EXPECT_TRUE(closedByPeer(oneShot));
    ::close(oneShot);
    ::close(other);
}

// Without a newer measurement (no capture running), the read is answered after the bound
// with the newest level there is. The server's clock is the test's.
TEST(RigctlServerMeasure, AStrengthReadWithoutANewerLevelIsAnsweredAfterTheBound) {
    FakeRig rig;
    RigctlServer server(rig);
    std::atomic<int64_t> ms{5000};
    server.setClock([&] { return RigctlServer::Clock::time_point(std::chrono::milliseconds(ms.load())); });
    std::string error;
    ASSERT_TRUE(server.start("127.0.0.1", 0, error)) << error;
    rig.changeParams(1);
    const int fd = connectTo(server.port());
    const std::string sent = "l STRENGTH\n";
    ASSERT_EQ(::send(fd, sent.data(), sent.size(), 0), static_cast<ssize_t>(sent.size()));
    EXPECT_EQ(readLines(fd, 1, 200ms), "");
    ms += RigctlServer::kMeasureTimeout.count() - 1;
    EXPECT_EQ(readLines(fd, 1, 200ms), "");
    ms += 1;
    EXPECT_EQ(readLines(fd, 1), "-30\n");
    ::close(fd);
}

TEST_F(RigctlServerTest, RefusesAnAddressThatIsNotOne) {
    FakeRig other;
    RigctlServer second(other);
    std::string error;
    EXPECT_FALSE(second.start("localhost; rm -rf /", 4532, error));
    EXPECT_NE(error.find("is not an IPv4 or IPv6 address"), std::string::npos) << error;
    EXPECT_FALSE(second.start("127.0.0.1", server.port(), error));  // taken
    EXPECT_NE(error.find("cannot listen"), std::string::npos) << error;
}

TEST_F(RigctlServerTest, HamlibsOwnClientReadsAndSetsFrequencyAndMode) {
    if (!test::rigctlInstalled())
        GTEST_SKIP() << "rigctl is not installed (Debian package libhamlib-utils; scripts/setup installs it)";
    std::atomic<bool> running{true};
    std::thread gui([&] {
        while (running) {
            rig.pump();
            std::this_thread::sleep_for(2ms);
        }
    });
    EXPECT_EQ(test::rigctl(server.port(), "f"), "7000000\n");
    EXPECT_EQ(test::rigctl(server.port(), "F 7050000"), "");
    EXPECT_EQ(test::rigctl(server.port(), "M LSB 2400"), "");
    EXPECT_EQ(test::rigctl(server.port(), "m"), "LSB\n2400\n");
    EXPECT_EQ(test::rigctl(server.port(), "f l STRENGTH"), "7050000\n-30\n");
    EXPECT_EQ(rig.state().frequencyHz, 7050000);
    // On connect the client reads frequency and mode without switching VFOs: it never asks
    // for a VFOB the receiver does not have, nor comes to believe it is on one.
    const std::string verbose = test::rigctl(server.port(), "-vvvvv f");
    EXPECT_NE(verbose.find("7050000"), std::string::npos) << verbose;
    EXPECT_EQ(verbose.find("V VFOB"), std::string::npos);
    EXPECT_EQ(verbose.find("curr_vfo=VFOB"), std::string::npos);
    EXPECT_EQ(verbose.find("vfo_curr=VFOB"), std::string::npos);
    running = false;
    gui.join();
}

} // namespace
} // namespace kv
