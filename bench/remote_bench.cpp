// Round trip of "f" over loopback against the rig-control server: one client and eight at
// once, with the receiver's owner thread idle and with it busy (a set of another client
// pending and every core but one loaded). Median and 99th percentile per request.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "remote/RigctlServer.h"

namespace {

class IdleRig final : public kv::RigControl {
public:
    kv::RigState state() const override {
        std::lock_guard<std::mutex> hold(lock_);
        return state_;
    }
    // The owner never gets round to it: the busy case.
    void apply(const kv::RigRequest&, std::function<void(int)>) override {}

private:
    mutable std::mutex lock_;
    kv::RigState state_{7050000, 3, 2400, -20, 0.5, 0, 20};
};

int connectTo(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int yes = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    return fd;
}

// One client's round trips of "f"; returns the times in microseconds.
std::vector<double> roundTrips(int port, int count) {
    const int fd = connectTo(port);
    std::vector<double> times;
    times.reserve(static_cast<size_t>(count));
    char buffer[256];
    for (int i = 0; i < count; ++i) {
        const auto start = std::chrono::steady_clock::now();
        ::send(fd, "f\n", 2, 0);
        ssize_t got = 0;
        while (got == 0 || buffer[got - 1] != '\n') {
            const ssize_t n = ::recv(fd, buffer + got, sizeof buffer - static_cast<size_t>(got), 0);
            if (n <= 0) break;
            got += n;
        }
        times.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    ::close(fd);
    return times;
}

void BM_RigctlGetFrequencyRoundTrip(benchmark::State& state) {
    const int clients = static_cast<int>(state.range(0));
    const bool busy = state.range(1) != 0;
    IdleRig rig;
    kv::RigctlServer server(rig);
    std::string error;
    if (!server.start("127.0.0.1", 0, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::atomic<bool> burning{busy};
    std::vector<std::thread> burners;
    int pendingSetFd = -1;
    if (busy) {
        // A set of another client waits on the owner thread, which never answers, and the
        // other cores are busy.
        pendingSetFd = connectTo(server.port());
        ::send(pendingSetFd, "F 7000000\n", 10, 0);
        const unsigned cores = std::max(2u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i + 1 < cores; ++i)
            burners.emplace_back([&] {
                volatile double x = 1;
                while (burning) x = x * 1.0000001 + 1e-9;
            });
    }
    std::vector<double> all;
    for (auto _ : state) {
        std::vector<std::vector<double>> perClient(static_cast<size_t>(clients));
        std::vector<std::thread> threads;
        for (int c = 0; c < clients; ++c)
            threads.emplace_back([&, c] { perClient[static_cast<size_t>(c)] = roundTrips(server.port(), 10000 / clients); });
        for (auto& t : threads) t.join();
        for (auto& v : perClient) all.insert(all.end(), v.begin(), v.end());
    }
    burning = false;
    for (auto& t : burners) t.join();
    if (pendingSetFd >= 0) ::close(pendingSetFd);
    std::sort(all.begin(), all.end());
    state.counters["median_us"] = all[all.size() / 2];
    state.counters["p99_us"] = all[all.size() * 99 / 100];
    state.counters["requests"] = static_cast<double>(all.size());
}
BENCHMARK(BM_RigctlGetFrequencyRoundTrip)
    ->ArgsProduct({{1, 8}, {0, 1}})
    ->ArgNames({"clients", "busy"})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
