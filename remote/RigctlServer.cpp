/*
 * Serves several TCP clients from one poll loop and keeps each client's replies in the order of
 * its lines. Each round of run() sleeps in poll, collects finished sets, expires overdue ones,
 * then reads, interprets and writes client by client, and last accepts new connections and drops
 * finished ones. A line that changes the receiver gives its client a ticket, which holds back that
 * client's later lines until the result arrives through the completion queue or the deadline
 * passes. Connections belong to the server thread, and stop() touches them only after joining it,
 * so the lock guards just the queue and its pipe descriptor.
 */
#include "remote/RigctlServer.h"

#include <arpa/inet.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "remote/RigctlProtocol.h"

namespace kv {

// The finished sets, handed from whichever thread finished them to the server thread. It
// outlives the server when a late completion arrives after the server stopped.
struct RigctlCompletions {
    std::mutex lock;
    std::vector<std::pair<uint64_t, std::pair<uint64_t, int>>> done;  // client, ticket, result
    int wakeFd = -1;  // write end of the wake-up pipe; -1 once the server stopped
};

// The two closing flags differ: closeAfterWrite lets queued and awaited answers go out first,
// while broken drops the connection at the end of the round with whatever is still unsent.
struct RigctlServer::Client {
    uint64_t id = 0;
    int fd = -1;
    std::string input;
    std::string output;
    RigctlServer::Clock::time_point lastRequest;  // connected, or its last line came
    bool closeAfterWrite = false;
    bool broken = false;
    // The set this client waits for (0: none); lines after it wait in `input`.
    uint64_t ticket = 0;
    // Measured on the real steady clock, not on now_, because run() derives poll's real sleeping
    // time from it.
    std::chrono::steady_clock::time_point deadline;
    rigctl::PendingSet pending;
    // Waiting for a level measured after the last change, until then (its clock is now_).
    bool measuring = false;
    RigctlServer::Clock::time_point measureDeadline;
};

namespace {

void setNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

} // namespace

RigctlServer::RigctlServer(RigControl& rig, int maxClients)
    : rig_(rig), maxClients_(std::clamp(maxClients, 1, kMaxMaxClients)), completions_(std::make_shared<RigctlCompletions>()) {}

RigctlServer::~RigctlServer() { stop(); }

// The thread is started last because run() reads the descriptors without a lock. A failure closes
// what was opened before it and resets listenFd_, so start can be tried again.
bool RigctlServer::start(const std::string& address, int port, std::string& error) {
    sockaddr_storage storage{};
    socklen_t length = 0;
    // Both pointers view the same zeroed storage; whichever parse succeeds sets the family, which
    // later picks the socket type. inet_pton takes numeric addresses only, so a host name ends in
    // the error below.
    auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
    if (::inet_pton(AF_INET, address.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(static_cast<uint16_t>(port));
        length = sizeof *v4;
    } else if (::inet_pton(AF_INET6, address.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(static_cast<uint16_t>(port));
        length = sizeof *v6;
    } else {
        error = "Remote control: \"" + address + "\" is not an IPv4 or IPv6 address.";
        return false;
    }
    if (port < 0 || port > 65535) {
        error = "Remote control: port " + std::to_string(port) + " is outside 0..65535.";
        return false;
    }
    listenFd_ = ::socket(storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int yes = 1;
    if (listenFd_ >= 0) ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&storage), length) != 0 ||
        ::listen(listenFd_, 16) != 0) {
        // errno is read before the close below, which could overwrite it.
        error = "Remote control: cannot listen on " + address + " port " + std::to_string(port) + ": " +
                std::strerror(errno) + ".";
        if (listenFd_ >= 0) ::close(listenFd_);
        listenFd_ = -1;
        return false;
    }
    // acceptClients() loops until accept4 fails, so a blocking listener would stall the whole
    // server once the queue of new connections is empty.
    setNonBlocking(listenFd_);
    sockaddr_storage bound{};
    socklen_t boundLength = sizeof bound;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&bound), &boundLength);
    // Asks the system for the port, since with port 0 the number is chosen during bind.
    port_ = ntohs(bound.ss_family == AF_INET ? reinterpret_cast<sockaddr_in*>(&bound)->sin_port
                                             : reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port);

    int pipeFds[2];
    // Both ends are non-blocking: the read end so that the drain loop in run() ends, the write end
    // so that a thread reporting a result cannot hang on a full pipe while it holds the queue's
    // lock.
    if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
        error = std::string("Remote control: ") + std::strerror(errno) + ".";
        ::close(listenFd_);
        listenFd_ = -1;
        return false;
    }
    wakeRead_ = pipeFds[0];
    wakeWrite_ = pipeFds[1];
    {
        std::lock_guard<std::mutex> hold(completions_->lock);
        completions_->wakeFd = wakeWrite_;
    }
    stopping_ = false;
    thread_ = std::thread([this] { run(); });
    return true;
}

void RigctlServer::stop() {
    // Nothing to do if start failed or stop already ran, which lets the destructor call this
    // unconditionally.
    if (!thread_.joinable()) return;
    stopping_ = true;
    wake();
    thread_.join();
    {
        // The descriptor is withdrawn under the lock before the pipe is closed. Otherwise a late
        // completion could write to a closed descriptor, or to an unrelated file that had been
        // given the same number.
        std::lock_guard<std::mutex> hold(completions_->lock);
        completions_->wakeFd = -1;
    }
    for (auto& c : connections_) ::close(c->fd);
    connections_.clear();
    clients_ = 0;
    ::close(listenFd_);
    ::close(wakeRead_);
    ::close(wakeWrite_);
    listenFd_ = wakeRead_ = wakeWrite_ = -1;
}

void RigctlServer::wake() {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(wakeWrite_, &byte, 1);  // a full pipe is awake already
}

void RigctlServer::run() {
    std::vector<pollfd> fds;
    while (!stopping_) {
        fds.clear();
        fds.push_back({listenFd_, POLLIN, 0});
        fds.push_back({wakeRead_, POLLIN, 0});
        for (auto& c : connections_) {
            // A client waiting for a set is read later; one that closed its side, no more.
            short events = c->ticket == 0 && !c->closeAfterWrite ? POLLIN : 0;
            if (!c->output.empty()) events |= POLLOUT;
            fds.push_back({c->fd, events, 0});
        }
        // -1 sleeps until a descriptor is ready. A measuring client lowers that to 10 ms and each
        // pending set to its remaining time, the smallest winning: with 1500 ms left on a set,
        // 1501 is compared with 10 and 10 stays.
        int timeoutMs = -1;
        for (auto& c : connections_)
            if (c->measuring) timeoutMs = kMeasurePollMs;
        const auto now = std::chrono::steady_clock::now();
        for (auto& c : connections_) {
            if (c->ticket == 0) continue;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(c->deadline - now).count();
            // duration_cast cuts off fractions, so 0.4 ms left would give 0 and make the loop
            // spin; the added 1 sleeps just past the deadline instead.
            const int ms = left < 0 ? 0 : static_cast<int>(left) + 1;
            timeoutMs = timeoutMs < 0 ? ms : std::min(timeoutMs, ms);
        }
        if (::poll(fds.data(), fds.size(), timeoutMs) < 0 && errno != EINTR) break;
        if (stopping_) break;

        // The pipe is emptied before the queue is taken. The other way round, a result arriving in
        // between would lose its wake-up byte and could lie unnoticed until the next event.
        if (fds[1].revents & POLLIN) {
            char drain[64];
            while (::read(wakeRead_, drain, sizeof drain) > 0) {}
        }
        // Results go before expiry, so an answer already queued beats its own time-out. Both go
        // before the client loop, so a client whose ticket was just cleared continues with its
        // queued lines in this round.
        takeCompletions();
        expireSets();
        for (size_t i = 0; i < connections_.size(); ++i) {
            Client& c = *connections_[i];
            // The first two entries are the listener and the pipe. The index matches because
            // connections_ is not changed between building fds and the end of this loop; accepting
            // and erasing come afterwards.
            const short revents = fds[i + 2].revents;
            if (revents & (POLLERR | POLLNVAL)) c.broken = true;
            if (!c.broken && (revents & (POLLIN | POLLHUP))) readFrom(c);
            // Called even when nothing was read, because lines may be left over from a finished
            // set or a wait for a measurement.
            if (!c.broken) handleLines(c);
            if (!c.broken && !c.output.empty()) writeTo(c);
        }
        if (fds[0].revents & POLLIN) acceptClients();

        // Drop the closed connections.
        for (size_t i = 0; i < connections_.size();) {
            Client& c = *connections_[i];
            // A client that closed its side still gets the answers it waits for.
            const bool answered = c.output.empty() && c.ticket == 0 && !c.measuring;
            if (c.broken || (c.closeAfterWrite && answered)) {
                ::close(c.fd);
                connections_.erase(connections_.begin() + static_cast<long>(i));
                clients_.fetch_sub(1, std::memory_order_relaxed);
            } else {
                ++i;
            }
        }
    }
}

void RigctlServer::acceptClients() {
    for (;;) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        if (static_cast<int>(connections_.size()) >= maxClients_ && !makeRoom()) {
            static constexpr char kBusy[] = "RPRT -14\n";  // RIG_BUSBUSY: too many clients
            // sizeof counts the terminating zero byte, so one is taken off and nine bytes are
            // sent.
            [[maybe_unused]] const ssize_t n = ::send(fd, kBusy, sizeof kBusy - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
            ::close(fd);
            continue;
        }
        const int yes = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        auto client = std::make_unique<Client>();
        client->id = nextClientId_++;
        client->fd = fd;
        client->lastRequest = now_();
        connections_.push_back(std::move(client));
        clients_.fetch_add(1, std::memory_order_relaxed);
    }
}

// Closes the client that has asked nothing for longest, when that is at least kIdleAfter
// and it waits for no set; false when every client is busier than that.
bool RigctlServer::makeRoom() {
    const auto now = now_();
    auto idlest = connections_.end();
    for (auto it = connections_.begin(); it != connections_.end(); ++it) {
        const Client& c = **it;
        // With clients idle for 45, 70 and 20 s, the last is skipped, 70 replaces 45 as the
        // choice, and that client is closed.
        if (c.ticket != 0 || now - c.lastRequest < kIdleAfter) continue;
        if (idlest == connections_.end() || c.lastRequest < (*idlest)->lastRequest) idlest = it;
    }
    if (idlest == connections_.end()) return false;
    ::close((*idlest)->fd);
    connections_.erase(idlest);
    clients_.fetch_sub(1, std::memory_order_relaxed);
    return true;
}

void RigctlServer::readFrom(Client& c) {
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            c.input.append(buffer, static_cast<size_t>(n));
            // A line longer than the limit without its end is not a client of ours.
            const size_t newline = c.input.find('\n');
            // Checks just the first line in the buffer; later ones are checked in handleLines()
            // when they reach the front. Exactly 256 bytes before the newline still pass.
            if ((newline == std::string::npos && c.input.size() > rigctl::kMaxLineBytes) ||
                (newline != std::string::npos && newline > rigctl::kMaxLineBytes)) {
                c.broken = true;
                return;
            }
            if (c.input.size() > 64 * rigctl::kMaxLineBytes) return;  // enough queued; read the rest later
            continue;
        }
        if (n == 0) {
            c.closeAfterWrite = true;  // the client closed its side: answer what it sent, then close
            return;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) c.broken = true;
        return;
    }
}

void RigctlServer::handleLines(Client& c) {
    while (c.ticket == 0 && !c.broken) {
        const size_t newline = c.input.find('\n');
        if (newline == std::string::npos) return;
        if (newline > rigctl::kMaxLineBytes) {
            c.broken = true;
            return;
        }
        const std::string line = c.input.substr(0, newline);
        const auto now = now_();
        // Also renewed each time a waiting line is looked at again, so a client waiting for a
        // measurement does not count as idle in makeRoom().
        c.lastRequest = now;
        rigctl::Step step = rigctl::interpret(line, rig_.state(), c.pending, c.measuring && now >= c.measureDeadline);
        if (step.waitForMeasurement) {
            // Set on the first look only; renewing it at each look would push the time-out ahead
            // forever.
            if (!c.measuring) c.measureDeadline = now + kMeasureTimeout;
            c.measuring = true;
            return;  // the line stays; it is interpreted again with a newer state
        }
        c.measuring = false;
        c.input.erase(0, newline + 1);
        c.output += step.reply;
        if (step.close) {
            c.closeAfterWrite = true;
            c.input.clear();
            return;
        }
        if (step.request) {
            static std::atomic<uint64_t> tickets{1};
            const uint64_t ticket = tickets.fetch_add(1);
            c.ticket = ticket;
            c.deadline = std::chrono::steady_clock::now() + kSetTimeout;
            // The callback may run on another thread after the client or the server is gone, so it
            // carries numbers and a weak pointer instead of references to them.
            std::weak_ptr<RigctlCompletions> weak = completions_;
            const uint64_t clientId = c.id;
            rig_.apply(*step.request, [weak, clientId, ticket](int result) {
                const std::shared_ptr<RigctlCompletions> queue = weak.lock();
                if (!queue) return;
                // Held from the check of wakeFd through the write, so stop() cannot close the pipe
                // in between.
                std::lock_guard<std::mutex> hold(queue->lock);
                if (queue->wakeFd < 0) return;
                queue->done.push_back({clientId, {ticket, result}});
                const char byte = 1;
                [[maybe_unused]] const ssize_t n = ::write(queue->wakeFd, &byte, 1);
            });
        }
        // Needed besides the check in writeTo(), since many queued lines can pile up replies here
        // before anything is sent.
        if (c.output.size() > kMaxPendingOutput) {
            c.broken = true;  // it does not read what it asks for
            return;
        }
    }
}

void RigctlServer::takeCompletions() {
    std::vector<std::pair<uint64_t, std::pair<uint64_t, int>>> done;
    {
        std::lock_guard<std::mutex> hold(completions_->lock);
        done.swap(completions_->done);
    }
    for (const auto& [clientId, ticketResult] : done) {
        for (auto& c : connections_) {
            // Both numbers must match, so a result for a closed client or an expired set is
            // discarded. pending still belongs to this ticket, because no further line is
            // interpreted while one is open.
            if (c->id != clientId || c->ticket != ticketResult.first) continue;
            c->output += rigctl::finishSet(c->pending, ticketResult.second);
            c->ticket = 0;
        }
    }
}

void RigctlServer::expireSets() {
    const auto now = std::chrono::steady_clock::now();
    for (auto& c : connections_) {
        if (c->ticket == 0 || now < c->deadline) continue;
        c->output += rigctl::finishSet(c->pending, -rigctl::kTimeout);
        c->ticket = 0;  // a late answer finds no ticket and is dropped
    }
}

void RigctlServer::writeTo(Client& c) {
    while (!c.output.empty()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE,
        // which by default ends the process. What does not fit stays in output until poll reports
        // POLLOUT.
        const ssize_t n = ::send(c.fd, c.output.data(), c.output.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            c.output.erase(0, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) break;
        c.broken = true;
        return;
    }
    if (c.output.size() > kMaxPendingOutput) c.broken = true;
}

} // namespace kv
