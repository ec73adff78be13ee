#pragma once
// The demodulated audio for decoder programs (fldigi, multimon-ng, dsd, ...) over UDP:
// each block the program plays goes out as raw signed 16-bit little-endian samples, mono
// (the mean of the two channels, which is either of them outside C-QUAM) or stereo
// (left, right interleaved), at the output's sample rate, in datagrams of at most 1472
// bytes (one Ethernet frame without fragmenting).
//
// Threads: start and stop run on the GUI thread; sendBlock runs on the audio output
// thread and never waits: the socket is non-blocking, a send that would block (or fails)
// drops that datagram and counts it, and a block that arrives while the GUI thread is
// switching the destination is dropped and counted as well.
// Lock order: `lock_` is a leaf. The audio output thread only tries it (inside AudioOut's
// lock); the GUI thread takes it alone, for a short swap of the socket.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

namespace kv {

struct UdpDestination {
    std::string host = "127.0.0.1";
    uint16_t port = 7355;
    int channels = 1;  // 1 mono, 2 stereo
};

class UdpAudioSender {
public:
    static constexpr std::size_t kMaxDatagramBytes = 1472;

    UdpAudioSender() = default;
    ~UdpAudioSender();
    UdpAudioSender(const UdpAudioSender&) = delete;
    UdpAudioSender& operator=(const UdpAudioSender&) = delete;

    // Sends to `destination` from now on (a numeric address or a host name, resolved
    // here, on the calling thread). Returns an empty text, or what went wrong (then
    // nothing is sent). A running sender moves to the new destination.
    std::string start(const UdpDestination& destination);
    void stop();
    bool running() const { return running_.load(std::memory_order_relaxed); }

    // One played block: `frames` interleaved stereo 16-bit frames. Audio output thread.
    void sendBlock(const int16_t* stereo, int frames);

    uint64_t sentDatagrams() const { return sent_.load(std::memory_order_relaxed); }
    uint64_t droppedDatagrams() const { return dropped_.load(std::memory_order_relaxed); }

private:
    void sendDatagram(const void* bytes, std::size_t count);

    std::mutex lock_;
    int socket_ = -1;      // connected, non-blocking; -1 while stopped
    std::atomic<int> channels_{1};
    std::atomic<bool> running_{false};
    std::atomic<uint64_t> sent_{0};
    std::atomic<uint64_t> dropped_{0};
    uint8_t packet_[kMaxDatagramBytes] = {};
};

// True for an address of the loopback (127.0.0.0/8, ::1) or the name "localhost":
// anything else sends the audio off this machine, which only the user's explicit
// choice may do.
bool isLoopbackHost(const std::string& host);

} // namespace kv
