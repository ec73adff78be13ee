/*
 * Serves the page and runs the listeners' chains on one event loop. start() gives the options to a
 * new thread and waits for its first answer. From then on the network leads to accept(), onText()
 * and forget(), and the capture queue's wake-up leads to drain(). There each buffer is transformed
 * once and taken through the radio of each welcomed listener, and the results leave through
 * send(), which drops a message rather than wait. The listeners and Qt objects belong to that
 * thread; while it runs, other threads meet it through the queue and the atomics.
 */
#include "web/WebServer.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QSocketNotifier>
#include <QtCore/QTimer>
#include <QtCore/QEventLoop>
#include <QtHttpServer/QAbstractHttpServer>
#include <QtHttpServer/QHttpServerRequest>
#include <QtHttpServer/QHttpServerResponder>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>
#include <QtWebSockets/QWebSocket>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <pthread.h>
#include <thread>
#include <map>
#include <vector>

#include "dsp/receive/CaptureSpectrum.h"
#include "dsp/receive/ReceiverParams.h"
#include "web/CaptureQueue.h"
#include "web/ListenerRadio.h"
#include "web/WaterfallRows.h"
#include "web/WireFormat.h"

namespace kv::web {

namespace {

constexpr int kSendBufferBytes = 32 * 1024;

// The page's files, read once at the start: nothing else is served. An address that asks
// for them faster than kPageRequestRate is answered 429 until its rate drops.
class PageServer final : public QAbstractHttpServer {
public:
    struct File {
        QByteArray bytes;
        QByteArray type;
    };
    // Keyed by bare file name, filled by listen() before the port opens and only read afterwards.
    // A request is a lookup here and does not touch the disk.
    std::map<QString, File> files;
    AddressRates rates{kPageRequestRate};

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override {
        QString path = request.url().path();
        // A WebSocket asked for at its place: taken (Qt then hands the connection over).
        // Its kernel buffer is kept small, so that a listener who falls behind is noticed
        // (and loses messages) within a second or two rather than megabytes later.
        if (request.value("upgrade").compare("websocket", Qt::CaseInsensitive) == 0) {
            socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, kSendBufferBytes);
            // False for another path passes the request on to missingHandler().
            return path == "/ws";
        }
        if (!rates.allow(socket->peerAddress().toString().toStdString(), RateClock::now())) {
            makeResponder(request, socket)
                .write("Too many requests from this address: try again in a few seconds.\n",
                       {{"Content-Type", "text/plain; charset=utf-8"}, {"Retry-After", "5"}},
                       QHttpServerResponder::StatusCode::TooManyRequests);
            return true;
        }
        if (path == "/") path = "/index.html";
        // mid(1) drops the leading slash: "/" has become "/index.html" and looks up "index.html".
        // Only files directly in the page folder were read, so a path with a subfolder in it finds
        // nothing.
        const auto found = files.find(path.mid(1));
        if (found == files.end() || request.method() != QHttpServerRequest::Method::Get) return false;
        makeResponder(request, socket)
            .write(found->second.bytes, {{"Content-Type", found->second.type}, {"Cache-Control", "no-cache"},
                                         {"X-Content-Type-Options", "nosniff"}});
        return true;
    }
    // Qt calls this when handleRequest() returns false: an unknown path, or a method other than
    // GET.
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override {
        makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound);
    }
};

// The pages go out with "nosniff", so the browser holds to the type given here: a script whose
// ending is not listed would go out as octet-stream and not be run. A new kind of page file needs
// its line here.
QByteArray typeOf(const QString& name) {
    if (name.endsWith(".html")) return "text/html; charset=utf-8";
    if (name.endsWith(".js")) return "text/javascript; charset=utf-8";
    if (name.endsWith(".css")) return "text/css; charset=utf-8";
    if (name.endsWith(".svg")) return "image/svg+xml";
    if (name.endsWith(".png")) return "image/png";
    return "application/octet-stream";
}

// Runs on the capture thread. Copying the values into the queued slot means that the server thread
// has no need to read the program's own parameters, and that each buffer keeps the settings it was
// captured with.
SharedCapture sharedOf(const ReceiverParams& p) {
    SharedCapture s;
    s.sampleRate = p.sampleRate;
    s.inputMode = p.inputMode;
    s.centreHz = p.centerHz;
    s.iqSampleDelay = p.iqSampleDelay;
    s.iqGain = p.iqGain;
    s.iqPhaseDeg = p.iqPhaseDeg;
    s.autoIqBalance = p.autoIqBalance != 0;
    return s;
}

} // namespace

struct WebServer::Impl final : CaptureTap {
    // The order of the first three members matters: they are destroyed in reverse, so the session,
    // which holds a reference to the radio's receiver, goes before the radio.
    struct Listener {
        std::unique_ptr<QWebSocket> socket;
        std::unique_ptr<ListenerRadio> radio;
        std::unique_ptr<ListenerSession> session;
        uint32_t rowsDropped = 0, packetsDropped = 0, rowSequence = 0;
        TokenBucket messages{kMessageRate};
        // Set once a close has begun. The listener stays in the list, and counts towards the
        // limit, until its socket reports disconnected; meanwhile its messages are ignored and it
        // gets no more audio or rows.
        bool closing = false;
    };

    ServerOptions options;
    CaptureQueue queue;
    // The server's thread (a plain thread running a Qt event loop): makes its objects,
    // serves until told to stop, then ends them, all on itself. What it needs is set
    // before it starts, what it leaves is read after it is joined.
    std::thread thread;
    // Set by the thread that destroys the server, read in drain().
    std::atomic<bool> stopping{false};
    // Fulfilled once, by serve(): an empty text means that it is listening, any other is the
    // reason why not.
    std::promise<std::string> started;
    QEventLoop* loop = nullptr;  // the server thread's
    // Owned by the server thread from start to stop.
    PageServer* http = nullptr;
    QSocketNotifier* wake = nullptr;
    std::vector<std::unique_ptr<Listener>> listeners;
    WaterfallRows rows;
    CaptureSpectrum spectrum;  // the latest buffer's, which every listener's chain goes on from
    // The settings that came with the newest buffer, kept so that a listener who joins between
    // buffers starts on the present band.
    SharedCapture lastShared;
    // These are written by the server thread and read through port() and figures() from others,
    // hence atomics.
    std::atomic<int> port{0};
    std::atomic<int> listenerCount{0};
    std::atomic<uint64_t> processed{0};
    std::atomic<uint64_t> packetsDropped{0}, rowsDropped{0};

    // Capture thread. With no listener the queue is inactive and buffers are passed over. A buffer
    // of another length is not taken, as the rows read exactly kBlockSize frames from each slot.
    void captured(const int16_t* stereo, int frames, const ReceiverParams& params) override {
        if (!queue.active() || frames != kBlockSize) return;
        queue.push(stereo, sharedOf(params));
    }

    // Server thread.
    void serve() {
        QEventLoop events;
        loop = &events;
        // Made here and not in start(), because a Qt object belongs to the thread that creates it
        // and gets its events there.
        http = new PageServer();
        std::string why;
        const bool listening = listen(why);
        // Releases start(), which is blocked on this. listen() has already stored the port, so
        // port() is right as soon as start() returns.
        started.set_value(why);
        if (listening) events.exec();
        // Their sockets say nothing more while they go (a closing one would be forgotten in
        // the middle of this).
        for (auto& l : listeners) QObject::disconnect(l->socket.get(), nullptr, nullptr, nullptr);
        // The listeners go while the server object still exists. Deleting http then takes its
        // children along: the TCP server, the wake-up notifier and any sockets handed to it by
        // accept() or forget().
        listeners.clear();
        delete http;
        http = nullptr;
    }

    // Reads the page, then opens the port, then connects the signals. Any failure before the port
    // is open returns false with a text for the user, and the event loop is then not entered.
    bool listen(std::string& error) {
        const QDir folder(QString::fromStdString(options.pageFolder));
        for (const QString& name : folder.entryList(QDir::Files)) {
            QFile file(folder.filePath(name));
            // A file that cannot be opened is left out and later answered as not found; only a
            // missing index.html stops the start.
            if (file.open(QIODevice::ReadOnly)) http->files[name] = {file.readAll(), typeOf(name)};
        }
        if (!http->files.count("index.html")) {
            error = "the web page's files are missing from " + options.pageFolder;
            return false;
        }
        QHostAddress address;
        // setAddress() parses numeric IPv4 or IPv6 text and looks no names up, so "localhost" is
        // refused here.
        if (!address.setAddress(QString::fromStdString(options.bindAddress))) {
            error = "'" + options.bindAddress + "' is not a numeric address to serve the web page on";
            return false;
        }
        auto* tcp = new QTcpServer(http);
        if (!tcp->listen(address, static_cast<quint16>(options.port))) {
            error = "cannot serve the web page on " + options.bindAddress + " port " + std::to_string(options.port) +
                    ": " + tcp->errorString().toStdString();
            return false;
        }
        http->bind(tcp);
        // Asked of the socket because with port 0 the system chooses the number.
        const quint16 got = tcp->serverPort();
        port = got;
        QObject::connect(http, &QAbstractHttpServer::newWebSocketConnection, http, [this] { accept(); });
        // Turns the queue's wake-up descriptor into an event of this loop, so drain() runs on the
        // same thread as the socket handlers and never at the same time as one of them.
        wake = new QSocketNotifier(queue.wakeFd(), QSocketNotifier::Read, http);
        QObject::connect(wake, &QSocketNotifier::activated, http, [this] { drain(); });
        return true;
    }

    void accept() {
        while (http->hasPendingWebSocketConnections()) {
            std::unique_ptr<QWebSocket> socket = http->nextPendingWebSocketConnection();
            if (!socket) continue;
            // With a limit of 20 and 20 in the list, the next connection is told why in a text
            // message and then closed. It never becomes a Listener, so it gets no radio and is not
            // counted.
            if (socket->requestUrl().path() != "/ws" ||
                static_cast<int>(listeners.size()) >= options.maxListeners) {
                const bool full = socket->requestUrl().path() == "/ws";
                socket->sendTextMessage(full ? R"({"type":"closed","reason":"the receiver has as many listeners as it serves"})"
                                             : R"({"type":"closed","reason":"no such place"})");
                socket->close(QWebSocketProtocol::CloseCodePolicyViolated, full ? "too many listeners" : "no such place");
                // Gone when it has closed, or with the server if that ends first.
                QWebSocket* raw = socket.release();
                raw->setParent(http);
                QObject::connect(raw, &QWebSocket::disconnected, raw, &QObject::deleteLater);
                continue;
            }
            auto l = std::make_unique<Listener>();
            l->socket = std::move(socket);
            // Past either limit QWebSocket itself ends the connection. Both are set because a
            // message may arrive in several frames.
            l->socket->setMaxAllowedIncomingMessageSize(kMaxMessageBytes);
            l->socket->setMaxAllowedIncomingFrameSize(kMaxMessageBytes);
            // A centre of 0 means that no buffer has arrived yet; the radio then starts from the
            // defaults.
            l->radio = std::make_unique<ListenerRadio>(lastShared.centreHz ? lastShared : SharedCapture{});
            l->session = std::make_unique<ListenerSession>(l->radio->receiver(), options.access);
            // The handlers keep this plain pointer. It stays good when the vector grows, since
            // only the unique_ptrs move, and it ends when forget() erases the entry.
            Listener* raw = l.get();
            QObject::connect(raw->socket.get(), &QWebSocket::textMessageReceived, http,
                             [this, raw](const QString& text) { onText(*raw, text); });
            QObject::connect(raw->socket.get(), &QWebSocket::binaryMessageReceived, http,
                             [this, raw](const QByteArray&) { close(*raw, "the page sends text messages only"); });
            QObject::connect(raw->socket.get(), &QWebSocket::disconnected, http, [this, raw] { forget(raw); });
            // A connection that never says hello does not keep its place.
            QTimer::singleShot(options.helloSeconds * 1000, raw->socket.get(), [this, raw] {
                if (!raw->session->welcomed()) close(*raw, "no hello came");
            });
            listeners.push_back(std::move(l));
            listenerCount = static_cast<int>(listeners.size());
            // From here the capture thread's buffers are queued; forget() switches this off when
            // the last listener leaves.
            queue.setActive(true);
        }
    }

    // Begins an orderly end: the flag first, so that a second reason is not sent, then the reason
    // as text for the page, then the close frame. A close frame has room for 123 bytes of reason,
    // which the cut to 100 respects. The Listener itself is removed later, by forget(), when the
    // socket reports disconnected.
    void close(Listener& l, const std::string& reason) {
        if (l.closing) return;
        l.closing = true;
        l.socket->sendTextMessage(QString::fromStdString("{\"type\":\"closed\",\"reason\":" + jsonQuote(reason) + "}"));
        l.socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QString::fromStdString(reason.substr(0, 100)));
    }

    // Called from the socket's own disconnected signal. The socket is released before the erase
    // because destroying the Listener would otherwise delete it in the middle of that signal; the
    // radio and session do go at once.
    void forget(Listener* gone) {
        for (auto it = listeners.begin(); it != listeners.end(); ++it)
            if (it->get() == gone) {
                // It is still in its signal: gone after it, or with the server if that ends first.
                QWebSocket* socket = it->get()->socket.release();
                socket->setParent(http);
                socket->deleteLater();
                listeners.erase(it);
                break;
            }
        listenerCount = static_cast<int>(listeners.size());
        queue.setActive(!listeners.empty());
    }

    void onText(Listener& l, const QString& text) {
        if (l.closing) return;
        // The bucket starts with 40 tokens and regains 20 a second, so of 50 messages sent at one
        // instant the 41st closes the connection. It is charged before the text is parsed, so
        // malformed ones count too.
        if (!l.messages.take(kMessageRate, RateClock::now())) return close(l, "too many messages");
        const QByteArray utf8 = text.toUtf8();
        // The session sees a view into utf8, which must outlive the call. The centre comes from
        // this listener's own radio, not from lastShared.
        const ListenerSession::Outcome out =
            l.session->handle(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())), l.radio->shared().centreHz);
        // The session has already written its own closing message, so that is sent as it stands in
        // place of the one close() would build.
        if (out.status == ListenerSession::Outcome::Status::Close) {
            l.socket->sendTextMessage(QString::fromStdString(out.reply));
            l.closing = true;
            l.socket->close(QWebSocketProtocol::CloseCodePolicyViolated, "malformed message");
            return;
        }
        // Called on this thread. Nothing shared is altered here: listeners take the shared
        // settings from the captured buffers.
        if (out.forward) {
            if (options.sharedChange) options.sharedChange(*out.forward);
            else l.socket->sendTextMessage(R"({"type":"refused","rule":"this program takes no shared changes from the web"})");
        }
        if (!out.reply.empty()) l.socket->sendTextMessage(QString::fromStdString(out.reply));
        // Sent after a refusal as well, so that the page is told the values that really hold.
        sendStatus(l);
    }

    // Sends unless the listener has fallen behind; false when it lost the message.
    bool send(Listener& l, const std::vector<uint8_t>& m) {
        // Looks at what is already waiting, before adding: at exactly 65536 bytes the message
        // still goes out, so the backlog can pass the limit by one message.
        if (l.socket->bytesToWrite() > kMaxQueuedBytes) return false;
        l.socket->sendBinaryMessage(QByteArray(reinterpret_cast<const char*>(m.data()), static_cast<qsizetype>(m.size())));
        return true;
    }

    // Gathers the whole state afresh each time. A status that send() drops is therefore not
    // counted or repeated: the next one replaces it.
    void sendStatus(Listener& l) {
        const ReceiverState& st = l.radio->receiver().state();
        Status s;
        s.mode = static_cast<uint8_t>(st.mode);
        s.stereo = l.session->stereo();
        s.noiseReduction = st.noiseReduction;
        s.isOperator = l.session->isOperator();
        s.agcMode = static_cast<int8_t>(st.agcMode);
        s.tunedHz = st.tuning.tunedHz;
        s.centreHz = l.radio->shared().centreHz;
        s.sampleRate = l.radio->shared().sampleRate;
        s.upperHz = static_cast<float>(st.upperEdgeHz);
        s.lowerHz = static_cast<float>(st.lowerEdgeHz);
        s.levelDbfs = l.radio->levelDbfs();
        s.rowsDropped = l.rowsDropped;
        s.packetsDropped = l.packetsDropped;
        s.stepHz = st.tuningStepHz;
        std::vector<uint8_t> m;
        appendStatus(m, s);
        send(l, m);
    }

    void drain() {
        // The wake-up is cleared before the queue is read. Cleared afterwards, it could swallow
        // the signal of a buffer pushed in between, which would then lie there until the next one.
        queue.drainWake();
        // A stop leaves at once, and buffers still queued are not processed.
        if (stopping.load()) return loop->quit();
        std::vector<std::vector<uint8_t>> messages;
        std::vector<uint8_t> levels, row;
        // The slot belongs to this loop until pop(). band refers into it, so pop() has to come
        // after the last listener.
        while (const CaptureSlot* slot = queue.front()) {
            lastShared = slot->shared;
            const SharedCapture& band = slot->shared;
            // Called for every buffer even though few make a row: it carries the DC estimates and
            // the previous half of the transform from one buffer to the next.
            const bool rowDue = rows.add(slot->frames, band.sampleRate, band.inputMode, band.correction());
            // Done once here, so that a further listener costs only its own processing from the
            // bins on.
            spectrum.transform(slot->frames, band.correction());
            for (auto& owned : listeners) {
                Listener& l = *owned;
                if (l.closing || !l.session->welcomed()) continue;
                messages.clear();
                l.radio->process(band, spectrum.bins, l.session->codec(), l.session->stereo(), messages);
                for (const auto& m : messages)
                    if (!send(l, m)) {
                        ++l.packetsDropped;
                        ++packetsDropped;
                    }
                if (!rowDue) continue;
                const int width = l.session->waterfallWidth();
                rows.row(width, levels);
                row.clear();
                // The sequence number advances even if the row is then dropped, so a lost row
                // shows as a gap. The last value is the width of one pixel in Hz: 96000 Hz of I/Q
                // at 1024 pixels gives 93.75.
                appendRowHeader(row, width, l.rowSequence++,
                                WaterfallRows::firstHz(band.centreHz, band.sampleRate, band.inputMode),
                                WaterfallRows::spanHz(band.sampleRate, band.inputMode) / width);
                row.insert(row.end(), levels.begin(), levels.end());
                if (!send(l, row)) {
                    ++l.rowsDropped;
                    ++rowsDropped;
                }
                // After the row, so that a loss just counted is in it; at most one such status
                // goes out per row.
                sendStatus(l);
            }
            queue.pop();
            ++processed;
        }
    }
};

WebServer::WebServer() : impl_(std::make_unique<Impl>()) {}

// The flag is set before the wake-up, because drain() reads it on waking. The join must finish
// before impl_ is destroyed, as the thread works on it to the end. After a failed start the thread
// is already joined and nothing is left to do.
WebServer::~WebServer() {
    if (impl_->thread.joinable()) {
        // Told through the capture queue's wake-up, which the thread watches anyway.
        impl_->stopping = true;
        impl_->queue.wake();
        impl_->thread.join();
    }
}

std::unique_ptr<WebServer> WebServer::start(const ServerOptions& options, std::string& error) {
    std::unique_ptr<WebServer> server(new WebServer());
    Impl& impl = *server->impl_;
    impl.options = options;
    // A limit of 0 becomes 1, and 5000 becomes 1000.
    impl.options.maxListeners = std::clamp(options.maxListeners, 1, kMaxMaxListeners);
    std::future<std::string> result = impl.started.get_future();
    // The thread keeps a reference to the Impl, which lives on the heap and does not move when the
    // server is handed to the caller.
    impl.thread = std::thread([&impl] {
        ::pthread_setname_np(::pthread_self(), "web server");
        impl.serve();
    });
    // It answers as soon as it listens, or cannot: the wait is bounded by that.
    error = result.get();
    if (!error.empty()) {
        impl.thread.join();  // it has ended
        return nullptr;
    }
    return server;
}

int WebServer::port() const { return impl_->port; }
// The reference is good only while the server exists: the capture must have stopped calling it
// before the server is destroyed.
CaptureTap& WebServer::tap() { return *impl_; }

// The figures are read one after another while the server runs, so they may belong to slightly
// different moments and need not add up.
ServerFigures WebServer::figures() const {
    ServerFigures f;
    f.capturedBuffers = impl_->queue.pushed();
    f.droppedBuffers = impl_->queue.dropped();
    f.processedBuffers = impl_->processed;
    f.packetsDropped = impl_->packetsDropped;
    f.rowsDropped = impl_->rowsDropped;
    f.listeners = impl_->listenerCount;
    return f;
}

} // namespace kv::web
