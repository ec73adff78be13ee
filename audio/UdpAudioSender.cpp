/*
 * Cuts played stereo blocks into UDP datagrams and sends them through a connected socket. start()
 * does the slow work, resolving and connecting, without the lock and then swaps the new socket in
 * under it; stop() swaps in -1 the same way. sendBlock() holds the lock for a whole block, so
 * socket, channel count and `packet_` cannot change under it.
 */
#include "audio/UdpAudioSender.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kv {
namespace {

// Little-endian 16-bit sample at `at`, whatever the machine's byte order.
void putSample(uint8_t* at, int16_t value) {
    // Unsigned, so that the shift brings in zeros: -2 becomes 0xFFFE and goes out as FE FF.
    const auto u = static_cast<uint16_t>(value);
    at[0] = static_cast<uint8_t>(u & 0xFF);
    at[1] = static_cast<uint8_t>(u >> 8);
}

} // namespace

bool isLoopbackHost(const std::string& host) {
    if (host == "localhost") return true;
    in_addr v4{};
    if (::inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (::inet_pton(AF_INET6, host.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
    return false;
}

UdpAudioSender::~UdpAudioSender() { stop(); }

std::string UdpAudioSender::start(const UdpDestination& destination) {
    // Every error return comes before the swap at the end, so a failed start leaves a running
    // sender on its old destination.
    if (destination.port == 0) return "the port must be 1..65535";
    if (destination.channels != 1 && destination.channels != 2) return "channels must be 1 (mono) or 2 (stereo)";
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(destination.port);
    if (const int error = ::getaddrinfo(destination.host.c_str(), port.c_str(), &hints, &found); error != 0)
        return "cannot find the host \"" + destination.host + "\": " + ::gai_strerror(error);

    int fd = -1;
    std::string problem;
    // Takes the first address that accepts a socket and a connect. Connecting a UDP socket sends
    // nothing; it fixes the peer, so send() needs no address. If all fail, `problem` holds the
    // last error.
    for (addrinfo* a = found; a != nullptr && fd < 0; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            problem = std::strerror(errno);
            continue;
        }
        if (::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
            // Read before close(), which may overwrite errno.
            problem = std::strerror(errno);
            ::close(fd);
            fd = -1;
        }
    }
    ::freeaddrinfo(found);
    if (fd < 0) return "cannot send to " + destination.host + ":" + port + ": " + problem;

    int old;
    {
        std::lock_guard<std::mutex> hold(lock_);
        old = socket_;
        socket_ = fd;
        channels_.store(destination.channels, std::memory_order_relaxed);
        running_.store(true, std::memory_order_relaxed);
    }
    // Closed outside the lock to keep the hold short. No send can still be using it, since sends
    // run under the lock and the next one sees the new socket.
    if (old >= 0) ::close(old);
    return {};
}

void UdpAudioSender::stop() {
    int old;
    {
        std::lock_guard<std::mutex> hold(lock_);
        old = socket_;
        socket_ = -1;
        running_.store(false, std::memory_order_relaxed);
    }
    if (old >= 0) ::close(old);
}

void UdpAudioSender::sendDatagram(const void* bytes, std::size_t count) {
    // MSG_NOSIGNAL turns a possible SIGPIPE into an error return, which counts as a drop.
    const ssize_t n = ::send(socket_, bytes, count, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n == static_cast<ssize_t>(count)) sent_.fetch_add(1, std::memory_order_relaxed);
    else dropped_.fetch_add(1, std::memory_order_relaxed);  // would block, refused, unreachable
}

void UdpAudioSender::sendBlock(const int16_t* stereo, int frames) {
    if (!running() || frames <= 0) return;
    const int channels = 2;  // of the input
    std::unique_lock<std::mutex> hold(lock_, std::try_to_lock);
    if (!hold.owns_lock() || socket_ < 0) {
        // The destination is being switched: this block's datagrams are lost.
        const std::size_t bytesPerFrame = 2 * static_cast<std::size_t>(channels_.load(std::memory_order_relaxed));
        const std::size_t perDatagram = kMaxDatagramBytes / bytesPerFrame;
        dropped_.fetch_add((static_cast<std::size_t>(frames) + perDatagram - 1) / perDatagram,
                           std::memory_order_relaxed);
        return;
    }
    const int outChannels = channels_.load(std::memory_order_relaxed);
    const int perDatagram = static_cast<int>(kMaxDatagramBytes / (2 * static_cast<std::size_t>(outChannels)));
    for (int first = 0; first < frames; first += perDatagram) {
        const int count = std::min(perDatagram, frames - first);
        uint8_t* at = packet_;
        for (int n = first; n < first + count; ++n) {
            const int16_t left = stereo[channels * n], right = stereo[channels * n + 1];
            if (outChannels == 2) {
                putSample(at, left);
                putSample(at + 2, right);
                at += 4;
            } else {
                // Added as int, because two loud samples overflow 16 bits: 32767 + 32767 = 65534,
                // halved to 32767. Division rounds toward zero.
                putSample(at, static_cast<int16_t>((int{left} + int{right}) / 2));
                at += 2;
            }
        }
        sendDatagram(packet_, static_cast<std::size_t>(at - packet_));
    }
}

} // namespace kv
