// The web server with real WebSocket clients on loopback, fed captured buffers of the
// simulated receiver at the pace of the capture: the listener limit, and a listener that
// reads nothing for ten seconds while another's audio stays gap-free and the capture
// never waits.

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtWebSockets/QWebSocket>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "dsp/receive/ReceiverParams.h"
#include "sim/SimulatedQ210.h"
#include "sim/StationTable.h"
#include "web/WebServer.h"
#include "web/WireFormat.h"

namespace kv::web {
namespace {

QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "kv_web_server_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

void pumpUntil(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

std::unique_ptr<WebServer> startServer(int maxListeners, int helloSeconds = 10) {
    application();
    ServerOptions options;
    options.helloSeconds = helloSeconds;
    options.port = 0;
    options.maxListeners = maxListeners;
    options.pageFolder = KV_SOURCE_DIR "/web/page";
    std::string error;
    std::unique_ptr<WebServer> server = WebServer::start(options, error);
    EXPECT_TRUE(server) << error;
    return server;
}

// A page: connects, says hello, counts what comes.
struct Page {
    QWebSocket socket;
    std::vector<uint32_t> audioSequences;
    uint32_t rows = 0;
    Status status;
    std::string closedReason;
    bool connected = false, disconnected = false;

    // `codec` null: it says nothing at all.
    explicit Page(int port, const char* codec = "opus") {
        QObject::connect(&socket, &QWebSocket::connected, [this, codec] {
            connected = true;
            if (codec) socket.sendTextMessage(QString("{\"cmd\":\"hello\",\"codec\":\"%1\"}").arg(codec));
        });
        QObject::connect(&socket, &QWebSocket::disconnected, [this] { disconnected = true; });
        QObject::connect(&socket, &QWebSocket::textMessageReceived, [this](const QString& text) {
            if (text.contains("\"closed\"")) closedReason = text.toStdString();
        });
        QObject::connect(&socket, &QWebSocket::binaryMessageReceived, [this](const QByteArray& m) {
            const auto kind = static_cast<Kind>(m[0]);
            if (kind == Kind::AudioOpus || kind == Kind::AudioPcm) {
                uint32_t sequence = 0;
                std::memcpy(&sequence, m.constData() + 8, 4);
                audioSequences.push_back(sequence);
            } else if (kind == Kind::Row) {
                ++rows;
            } else if (kind == Kind::Status && m.size() == kStatusBytes) {
                std::memcpy(&status.rowsDropped, m.constData() + 28, 4);
                std::memcpy(&status.packetsDropped, m.constData() + 32, 4);
            }
        });
        socket.open(QUrl(QString("ws://127.0.0.1:%1/ws").arg(port)));
    }
};

// Captured buffers of the simulated receiver into the server's tap, at the capture's pace;
// the longest a hand-over took.
class Capture {
public:
    explicit Capture(CaptureTap& tap) : tap_(tap) {
        params_.sampleRate = 48000;
        params_.inputMode = 0;
        params_.centerHz = static_cast<int32_t>(sim::SimulatedQ210::kPowerOnLoHz);
    }
    void run(double seconds) {
        stop_ = false;
        thread_ = std::thread([this, seconds] {
            sim::SimulatedQ210 rx(48000, sim::stationTable());
            std::vector<int16_t> frames(2 * kBlockSize);
            const auto period = std::chrono::microseconds(1000000LL * kBlockSize / 48000);
            auto next = std::chrono::steady_clock::now();
            const int buffers = static_cast<int>(seconds * 48000 / kBlockSize);
            for (int i = 0; i < buffers && !stop_; ++i) {
                rx.capture(frames.data(), kBlockSize);
                const auto before = std::chrono::steady_clock::now();
                tap_.captured(frames.data(), kBlockSize, params_);
                const auto took = std::chrono::steady_clock::now() - before;
                longest_ = std::max<int64_t>(longest_, std::chrono::duration_cast<std::chrono::microseconds>(took).count());
                next += period;
                std::this_thread::sleep_until(next);
            }
            done_ = true;
        });
    }
    ~Capture() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    bool done() const { return done_; }
    int64_t longestMicroseconds() const { return longest_; }

private:
    CaptureTap& tap_;
    ReceiverParams params_;
    std::thread thread_;
    std::atomic<bool> stop_{false}, done_{false};
    std::atomic<int64_t> longest_{0};
};

TEST(WebServer, AServerThatCannotListenSaysWhy) {
    application();
    const int taken = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(taken, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(taken, 1), 0);
    socklen_t length = sizeof a;
    ::getsockname(taken, reinterpret_cast<sockaddr*>(&a), &length);
    struct Case {
        std::string address;
        int port;
        std::string folder;
        const char* said;
    };
    const Case cases[] = {
        {"127.0.0.1", ntohs(a.sin_port), KV_SOURCE_DIR "/web/page", "already in use"},
        {"box", 0, KV_SOURCE_DIR "/web/page", "'box' is not a numeric address"},
        {"127.0.0.1", 0, KV_SOURCE_DIR "/web", "the web page's files are missing"},
    };
    for (const Case& c : cases) {
        ServerOptions options;
        options.bindAddress = c.address;
        options.port = c.port;
        options.pageFolder = c.folder;
        std::string error;
        EXPECT_FALSE(WebServer::start(options, error));
        EXPECT_NE(error.find(c.said), std::string::npos) << error;
    }
    ::close(taken);
}

TEST(WebServer, ListenersBeyondTheLimitAreTurnedAwayWithAReason) {
    std::unique_ptr<WebServer> server = startServer(2, 1);
    ASSERT_TRUE(server);
    Page a(server->port()), b(server->port());
    pumpUntil([&] { return a.connected && b.connected && server->figures().listeners == 2; }, 5000);
    ASSERT_EQ(server->figures().listeners, 2);
    Page c(server->port());
    pumpUntil([&] { return c.disconnected; }, 5000);
    EXPECT_TRUE(c.disconnected);
    EXPECT_NE(c.closedReason.find("as many listeners as it serves"), std::string::npos) << c.closedReason;
    EXPECT_FALSE(a.disconnected || b.disconnected);
    // A place that comes free is taken again.
    a.socket.close();
    pumpUntil([&] { return server->figures().listeners == 1; }, 5000);
    Page d(server->port());
    pumpUntil([&] { return d.connected && server->figures().listeners == 2; }, 5000);
    EXPECT_EQ(server->figures().listeners, 2);
    EXPECT_FALSE(d.disconnected);
    // One that connects and says nothing does not keep a place (here after a second).
    b.socket.close();
    Page silent(server->port(), nullptr);
    pumpUntil([&] { return silent.disconnected; }, 5000);
    EXPECT_NE(silent.closedReason.find("no hello came"), std::string::npos) << silent.closedReason;
    EXPECT_FALSE(d.disconnected);
}

// One HTTP request on a connection of its own; the whole answer.
std::string httpGet(int port, const std::string& path) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    EXPECT_EQ(::write(fd, request.data(), request.size()), static_cast<ssize_t>(request.size()));
    const timeval patience{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    // Up to the end of the headers, then as many bytes as they announce.
    std::string answer;
    char chunk[4096];
    for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) > 0;) {
        answer.append(chunk, static_cast<std::size_t>(n));
        const std::size_t end = answer.find("\r\n\r\n");
        if (end == std::string::npos) continue;
        std::string headers = answer.substr(0, end);
        for (char& ch : headers) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        const std::size_t length = headers.find("content-length:");
        const std::size_t body = length == std::string::npos ? 0 : std::stoul(headers.substr(length + 15));
        if (answer.size() >= end + 4 + body) break;
    }
    ::close(fd);
    return answer;
}

TEST(WebServer, PageRequestsBeyondTheRateOfAnAddressAreAnswered429) {
    std::unique_ptr<WebServer> server = startServer(2);
    ASSERT_TRUE(server);
    const int burst = static_cast<int>(kPageRequestRate.burst);
    for (int i = 0; i < burst; ++i) {
        const std::string answer = httpGet(server->port(), i % 2 ? "/" : "/style.css");
        ASSERT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << i << ": " << answer.substr(0, 80);
    }
    // The bucket refills at its rate while these go: one of the next few finds it empty.
    std::string refused;
    for (int i = 0; i < 5 && refused.empty(); ++i) {
        const std::string answer = httpGet(server->port(), "/");
        if (answer.rfind("HTTP/1.1 429", 0) == 0) refused = answer;
    }
    ASSERT_FALSE(refused.empty());
    EXPECT_NE(refused.find("Retry-After: 5"), std::string::npos) << refused;
    // The page's listener connection is not a page request: it is still served.
    Page page(server->port());
    pumpUntil([&] { return page.connected && server->figures().listeners == 1; }, 5000);
    EXPECT_EQ(server->figures().listeners, 1);
}

// A client that says hello and then reads nothing: the handshake and one masked text frame
// written by hand, as a browser that hangs would have sent them.
int stuckListener(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int small = 4096;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    const std::string handshake = "GET /ws HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                  "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
    EXPECT_EQ(::write(fd, handshake.data(), handshake.size()), static_cast<ssize_t>(handshake.size()));
    std::string frames;
    for (const std::string text : {R"({"cmd":"hello","codec":"pcm"})", R"({"cmd":"waterfall","width":4096})"}) {
        frames += {'\x81', static_cast<char>(0x80 | text.size()), 1, 2, 3, 4};
        for (std::size_t i = 0; i < text.size(); ++i) frames += static_cast<char>(text[i] ^ (1 + i % 4));
    }
    char reply[512] = {};
    EXPECT_GT(::read(fd, reply, sizeof reply - 1), 0);
    EXPECT_EQ(std::string(reply).rfind("HTTP/1.1 101", 0), 0u) << reply;
    EXPECT_EQ(::write(fd, frames.data(), frames.size()), static_cast<ssize_t>(frames.size()));
    return fd;
}

TEST(WebServer, AListenerThatReadsNothingStallsNeitherTheCaptureNorAnotherListener) {
    std::unique_ptr<WebServer> server = startServer(4);
    ASSERT_TRUE(server);
    Page good(server->port());
    pumpUntil([&] { return good.connected; }, 5000);
    const int stuck = stuckListener(server->port());
    pumpUntil([&] { return server->figures().listeners == 2; }, 5000);
    ASSERT_EQ(server->figures().listeners, 2);

    Capture capture(server->tap());
    capture.run(11.0);
    pumpUntil([&] { return capture.done(); }, 20000);
    pumpUntil([] { return false; }, 500);  // the last buffers' packets arrive
    ::close(stuck);

    const ServerFigures f = server->figures();
    EXPECT_GE(f.capturedBuffers, 250u);
    EXPECT_EQ(f.droppedBuffers, 0u) << "the capture queue was never full";
    // A hand-over that waited for the listener would last as long as it reads nothing
    // (11 s); the bound leaves room for a loaded machine's scheduling, not for a wait.
    EXPECT_LT(capture.longestMicroseconds(), 500000) << "a hand-over never waits for a listener";
    // The one that read nothing lost packets and rows (the good one lost none, below).
    EXPECT_GT(f.packetsDropped, 0u);
    EXPECT_GT(f.rowsDropped, 0u);
    std::printf("stuck listener: %llu packets and %llu rows lost; longest hand-over %lld us\n",
                static_cast<unsigned long long>(f.packetsDropped), static_cast<unsigned long long>(f.rowsDropped),
                static_cast<long long>(capture.longestMicroseconds()));
    // 11 s of 20 ms packets, every one in order, none lost.
    ASSERT_GE(good.audioSequences.size(), 500u);
    bool inOrder = true;
    for (std::size_t i = 1; i < good.audioSequences.size(); ++i)
        inOrder = inOrder && good.audioSequences[i] == good.audioSequences[i - 1] + 1;
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(good.status.packetsDropped, 0u);
    EXPECT_EQ(good.status.rowsDropped, 0u);
    EXPECT_GE(good.rows, 80u);  // about 8 a second
}

} // namespace
} // namespace kv::web
