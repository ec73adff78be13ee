#pragma once
// The network rig-control server: listens on TCP (loopback by default) and answers the
// rigctld protocol of RigctlProtocol.h for several clients at once, on a thread of its own.
//
// Threads: one server thread does all socket work with non-blocking sockets and poll, so
// a slow, silent or flooding client never delays another or the program. "Get" commands
// are answered at once from RigControl::state(), except a signal-level read while the
// newest level was measured before the receiver's last change: that client waits (at most
// kMeasureTimeout, the state looked at every kMeasurePollMs) for a level measured after it. A "set" is handed to RigControl::apply;
// the client waits for its answer (at most kSetTimeout, then it gets a time-out error)
// while every other client goes on being served. Completions arrive from any thread through
// a small queue whose lock is held only for a push or a swap (a leaf lock: nothing else is
// taken under it, and nobody waits while holding it), and a wake-up pipe.
//
// Limits: at most `maxClients` connections (kDefaultMaxClients unless told); when one more
// comes, the client idle longest is closed to make room for it, provided it has asked
// nothing for at least kIdleAfter (and waits for no set); without such a client the new one
// is told the server is full and closed. Lines of at most rigctl::kMaxLineBytes (a longer
// one closes that connection), at most kMaxPendingOutput bytes waiting for a client that
// does not read (then it is closed).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "remote/RigState.h"

namespace kv {

struct RigctlCompletions;

class RigctlServer {
public:
    static constexpr int kDefaultPort = 4532;
    static constexpr int kDefaultMaxClients = 16;
    static constexpr int kMaxMaxClients = 1000;  // the most `maxClients` may be
    static constexpr std::chrono::seconds kIdleAfter{30};
    static constexpr size_t kMaxPendingOutput = 256 * 1024;
    static constexpr std::chrono::milliseconds kSetTimeout{2000};
    // How long a signal-level read after a change waits for a level measured after it,
    // before it is answered with the newest level there is.
    static constexpr std::chrono::milliseconds kMeasureTimeout{4000};
    // How often the state is looked at again while a client waits for a measurement.
    static constexpr int kMeasurePollMs = 10;

    using Clock = std::chrono::steady_clock;

    // `maxClients` is clamped to 1 .. kMaxMaxClients.
    explicit RigctlServer(RigControl& rig, int maxClients = kDefaultMaxClients);
    ~RigctlServer();  // stops the thread and closes every connection

    RigctlServer(const RigctlServer&) = delete;
    RigctlServer& operator=(const RigctlServer&) = delete;

    // Listens on `address` (an IPv4 or IPv6 literal) and `port` (0: any free port) and starts
    // the server thread. On failure returns false and fills `error` with a sentence for the user.
    bool start(const std::string& address, int port, std::string& error);
    void stop();

    // The port actually listened on (after start).
    int port() const { return port_; }
    // Connections open now.
    int clientCount() const { return clients_.load(std::memory_order_relaxed); }
    int maxClients() const { return maxClients_; }

    // The clock the idle times are measured with; tests drive their own. Before start().
    void setClock(std::function<Clock::time_point()> now) { now_ = std::move(now); }

private:
    struct Client;

    void run();
    void acceptClients();
    bool makeRoom();
    void readFrom(Client& client);
    void handleLines(Client& client);
    void writeTo(Client& client);
    void takeCompletions();
    void expireSets();
    void wake();

    RigControl& rig_;
    const int maxClients_;
    std::function<Clock::time_point()> now_ = [] { return Clock::now(); };
    int listenFd_ = -1;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<int> clients_{0};
    std::vector<std::unique_ptr<Client>> connections_;  // server thread only
    uint64_t nextClientId_ = 1;

    // Shared with the threads that finish sets; only pushes and swaps happen under its lock.
    std::shared_ptr<RigctlCompletions> completions_;
};

} // namespace kv
