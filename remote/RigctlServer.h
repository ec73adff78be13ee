#pragma once
// The network rig-control server: listens on TCP (loopback by default) and answers the
// rigctld protocol of RigctlProtocol.h for several clients at once, on a thread of its own.
//
// Threads: one server thread does all socket work with non-blocking sockets and poll, so
// a slow, silent or flooding client never delays another or the program. "Get" commands
// are answered at once from RigControl::state(). A "set" is handed to RigControl::apply;
// the client waits for its answer (at most kSetTimeout, then it gets a time-out error)
// while every other client goes on being served. Completions arrive from any thread through
// a small queue whose lock is held only for a push or a swap (a leaf lock: nothing else is
// taken under it, and nobody waits while holding it), and a wake-up pipe.
//
// Limits: at most kMaxClients connections (one more is told so and closed), lines of at most
// rigctl::kMaxLineBytes (a longer one closes that connection), at most kMaxPendingOutput
// bytes waiting for a client that does not read (then it is closed). Idle clients stay
// connected until they close.

#include <atomic>
#include <chrono>
#include <cstdint>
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
    static constexpr int kMaxClients = 16;
    static constexpr size_t kMaxPendingOutput = 256 * 1024;
    static constexpr std::chrono::milliseconds kSetTimeout{2000};

    explicit RigctlServer(RigControl& rig);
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

private:
    struct Client;

    void run();
    void acceptClients();
    void readFrom(Client& client);
    void handleLines(Client& client);
    void writeTo(Client& client);
    void takeCompletions();
    void expireSets();
    void wake();

    RigControl& rig_;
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
