#pragma once
// The web receiver's server: the page's files over HTTP and one WebSocket per listener,
// with Qt HTTP Server and Qt WebSockets, on a thread of its own (never the GUI thread).
// Each listener has its own receiver object and chain on the program's capture, which
// reaches the server through `tap()` without ever waiting: buffers that find the queue
// full are dropped and counted. A listener that does not read loses audio packets and
// waterfall rows (counted, and shown to it in its status); nobody else waits for it.
//
// Threads: the GUI thread makes, starts and destroys the server; the capture thread calls
// the tap; everything else runs on the server's thread. No lock: the capture queue is a
// single-writer ring, the counters atomics.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "dsp/receive/ReceivePorts.h"
#include "web/ListenerSession.h"
#include "web/RequestRate.h"

namespace kv::web {

struct ServerOptions {
    std::string bindAddress = "127.0.0.1";
    int port = 8073;                 // 0: any free port (tests)
    int maxListeners = 20;
    Access access;
    std::string pageFolder;          // the page's files
    int helloSeconds = 10;           // a connection's time to say hello
    // Server thread: a shared change from the operator (null: refused).
    std::function<void(const Command&)> sharedChange;
};

inline constexpr int kDefaultWebPort = 8073;
inline constexpr int kDefaultMaxListeners = 20;
inline constexpr int kMaxMaxListeners = 1000;
inline constexpr RateLimit kMessageRate{20, 40};     // a listener's messages: per second, in a burst
inline constexpr RateLimit kPageRequestRate{10, 60};  // HTTP requests from one address (the page is 5 files)
inline constexpr int64_t kMaxQueuedBytes = 64 * 1024;  // a listener's unsent bytes before it loses messages

struct ServerFigures {
    uint64_t capturedBuffers = 0;
    uint64_t droppedBuffers = 0;    // found the capture queue full
    uint64_t processedBuffers = 0;
    uint64_t packetsDropped = 0;    // audio packets and rows listeners lost, all together
    uint64_t rowsDropped = 0;
    int listeners = 0;
};

class WebServer {
public:
    ~WebServer();
    // Listens and runs; null with `error` set when it cannot.
    static std::unique_ptr<WebServer> start(const ServerOptions& options, std::string& error);

    // The port it listens on.
    int port() const;
    CaptureTap& tap();
    ServerFigures figures() const;

private:
    WebServer();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace kv::web
