// Audio over UDP: what a decoder on the loopback receives (mono and stereo, datagram size,
// byte order), and destinations that receive nothing: the sender never blocks and counts
// what it drops.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "audio/UdpAudioSender.h"

namespace kv {
namespace {

// A UDP socket on 127.0.0.1 with a port of the system's choice.
class LoopbackReceiver {
public:
    LoopbackReceiver() {
        fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        socklen_t length = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length);
        port_ = ntohs(a.sin_port);
    }
    ~LoopbackReceiver() { ::close(fd_); }
    uint16_t port() const { return port_; }
    // Every datagram that arrives within 200 ms of the last one.
    std::vector<std::vector<uint8_t>> datagrams() {
        std::vector<std::vector<uint8_t>> all;
        pollfd p{fd_, POLLIN, 0};
        while (::poll(&p, 1, 200) == 1) {
            std::vector<uint8_t> d(65536);
            const ssize_t n = ::recv(fd_, d.data(), d.size(), 0);
            if (n < 0) break;
            d.resize(static_cast<std::size_t>(n));
            all.push_back(std::move(d));
        }
        return all;
    }

private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

int16_t sampleAt(const std::vector<uint8_t>& bytes, std::size_t index) {
    return static_cast<int16_t>(bytes[2 * index] | (bytes[2 * index + 1] << 8));  // little-endian
}

std::vector<int16_t> testBlock(int frames) {
    std::vector<int16_t> stereo(2 * frames);
    for (int n = 0; n < frames; ++n) {
        stereo[2 * n] = static_cast<int16_t>(n * 7 - 20000);
        stereo[2 * n + 1] = static_cast<int16_t>(-n * 3 + 1000);
    }
    return stereo;
}

TEST(UdpAudioSenderTest, LoopbackReceiverGetsTheBlockInDatagramsOfAtMost1472Bytes) {
    struct Case {
        int channels;
        std::size_t datagrams;  // for 2048 frames: 736 mono or 368 stereo frames each
    };
    for (const Case c : {Case{1, 3}, Case{2, 6}}) {
        LoopbackReceiver receiver;
        UdpAudioSender sender;
        ASSERT_EQ(sender.start({"127.0.0.1", receiver.port(), c.channels}), "");
        const auto block = testBlock(2048);
        sender.sendBlock(block.data(), 2048);
        const auto datagrams = receiver.datagrams();
        ASSERT_EQ(datagrams.size(), c.datagrams);
        std::vector<uint8_t> all;
        for (const auto& d : datagrams) {
            EXPECT_LE(d.size(), UdpAudioSender::kMaxDatagramBytes);
            EXPECT_EQ(d.size() % (2 * c.channels), 0u);
            all.insert(all.end(), d.begin(), d.end());
        }
        ASSERT_EQ(all.size(), 2048u * 2 * c.channels);
        for (int n = 0; n < 2048; ++n) {
            if (c.channels == 2) {
                ASSERT_EQ(sampleAt(all, 2 * n), block[2 * n]) << n;
                ASSERT_EQ(sampleAt(all, 2 * n + 1), block[2 * n + 1]) << n;
            } else {
                ASSERT_EQ(sampleAt(all, n), (block[2 * n] + block[2 * n + 1]) / 2) << n;
            }
        }
        EXPECT_EQ(sender.sentDatagrams(), c.datagrams);
        EXPECT_EQ(sender.droppedDatagrams(), 0u);
    }
}

// Nobody listening on the loopback port (the kernel refuses), an address that leads
// nowhere (TEST-NET-1), and a receiver that never reads (its buffer fills, sends would
// block): every call returns at once and the datagrams are counted.
TEST(UdpAudioSenderTest, DestinationsThatReceiveNothingNeverBlockAndCountEveryDatagram) {
    const auto block = testBlock(2048);
    uint16_t freePort;
    {
        LoopbackReceiver probe;
        freePort = probe.port();
    }
    LoopbackReceiver neverReads;
    for (const UdpDestination& d : {UdpDestination{"127.0.0.1", freePort, 2},
                                    UdpDestination{"192.0.2.1", 7355, 2},
                                    UdpDestination{"127.0.0.1", neverReads.port(), 2}}) {
        UdpAudioSender sender;
        const std::string problem = sender.start(d);
        if (!problem.empty()) {
            // A machine without a route there refuses at once, which also costs nothing.
            EXPECT_FALSE(sender.running()) << problem;
            sender.sendBlock(block.data(), 2048);
            EXPECT_EQ(sender.sentDatagrams() + sender.droppedDatagrams(), 0u);
            continue;
        }
        constexpr int kBlocks = 2000;  // 85 s of audio, far more than any socket buffer
        for (int i = 0; i < kBlocks; ++i) sender.sendBlock(block.data(), 2048);
        EXPECT_EQ(sender.sentDatagrams() + sender.droppedDatagrams(), 6u * kBlocks) << d.host;
    }
}

TEST(UdpAudioSenderTest, BadDestinationsAreRefusedWithAReason) {
    UdpAudioSender sender;
    EXPECT_NE(sender.start({"127.0.0.1", 0, 1}), "");
    EXPECT_NE(sender.start({"127.0.0.1", 7355, 3}), "");
    EXPECT_NE(sender.start({"no such host.invalid", 7355, 1}), "");
    EXPECT_FALSE(sender.running());
}

TEST(UdpAudioSenderTest, OnlyLoopbackAddressesCountAsThisMachine) {
    for (const char* host : {"127.0.0.1", "127.1.2.3", "::1", "localhost"}) EXPECT_TRUE(isLoopbackHost(host)) << host;
    for (const char* host : {"192.168.1.5", "10.0.0.1", "::ffff:192.168.1.5", "example.org", "128.0.0.1"})
        EXPECT_FALSE(isLoopbackHost(host)) << host;
}

} // namespace
} // namespace kv
