#include "platform/gui/SingleInstance.h"

#include "platform/gui/Window.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace kv {

namespace {

constexpr char kRaiseRequest[] = "raise\n";
constexpr int kConnectTimeoutMs = 1000;
constexpr int kRaiseAttempts = 2;

// True when nothing is at `path`, or a socket of ours is; a file of another user (the
// temp folder is shared) is neither trusted nor removed.
bool pathIsOursOrFree(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT;
    return S_ISSOCK(st.st_mode) && st.st_uid == ::getuid();
}

// The running copy's lock: an advisory lock on a file beside the endpoint, held for the
// copy's whole life and dropped by the kernel when it ends, however it ends. Whoever holds
// it is the running copy; nothing else (an endpoint that answers slowly, or not at all) is
// taken as a sign of life or of death.
class LifetimeLock {
public:
    explicit LifetimeLock(const std::string& path) {
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd_ < 0) return;
        struct stat st;
        // A file of another user (the temp folder is shared) is not ours to lock.
        if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) {
            ::close(fd_);
            fd_ = -1;
            return;
        }
        int result;
        do {
            result = ::flock(fd_, LOCK_EX | LOCK_NB);
        } while (result != 0 && errno == EINTR);
        held_ = result == 0;
        heldElsewhere_ = result != 0 && errno == EWOULDBLOCK;
    }
    ~LifetimeLock() {
        if (fd_ >= 0) ::close(fd_);  // closing drops the lock
    }
    LifetimeLock(const LifetimeLock&) = delete;
    LifetimeLock& operator=(const LifetimeLock&) = delete;

    bool held() const { return held_; }
    // Another process holds it: a copy is running.
    bool heldElsewhere() const { return heldElsewhere_; }

private:
    int fd_ = -1;
    bool held_ = false;
    bool heldElsewhere_ = false;
};

std::string lockPathFor(const std::string& endpointPath) {
    const std::string suffix = ".socket";
    if (endpointPath.size() > suffix.size() &&
        endpointPath.compare(endpointPath.size() - suffix.size(), suffix.size(), suffix) == 0)
        return endpointPath.substr(0, endpointPath.size() - suffix.size()) + ".lock";
    return endpointPath + ".lock";
}

// Asks the copy listening at `path` to come to the front; false when it does not take the
// request in time (it may be busy, or not listening yet).
bool askRunningCopy(const QString& path) {
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(kConnectTimeoutMs)) return false;
    socket.write(kRaiseRequest);
    socket.waitForBytesWritten(kConnectTimeoutMs);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(kConnectTimeoutMs);
    return true;
}

} // namespace

std::string instanceEndpointPath(const std::string& name) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat st;
    if (runtime && runtime[0] == '/' && ::stat(runtime, &st) == 0 && S_ISDIR(st.st_mode) &&
        st.st_uid == ::getuid())
        return std::string(runtime) + "/" + name + ".socket";
    return QDir::tempPath().toStdString() + "/" + name + "-" + std::to_string(::getuid()) + ".socket";
}

struct InstanceEndpoint::Impl {
    std::unique_ptr<LifetimeLock> lock;
    std::unique_ptr<QLocalServer> server;
    Window* window = nullptr;
    bool raisePending = false;

    void raise() {
        if (window && window->exists()) window->bringToFront();
        else raisePending = true;
    }

    void accept() {
        while (QLocalSocket* socket = server->nextPendingConnection()) {
            auto handle = [this, socket] {
                if (socket->readAll().contains("raise")) raise();
            };
            QObject::connect(socket, &QLocalSocket::readyRead, socket, handle);
            QObject::connect(socket, &QLocalSocket::disconnected, socket, [socket, handle] {
                handle();
                socket->deleteLater();
            });
            if (socket->bytesAvailable() > 0) handle();
        }
    }
};

InstanceEndpoint::InstanceEndpoint(const std::string& name)
    : path_(instanceEndpointPath(name)), impl_(std::make_unique<Impl>()) {}

InstanceEndpoint::~InstanceEndpoint() { release(); }

InstanceEndpoint::Claim InstanceEndpoint::claim() {
    if (impl_->server) return Claim::first;
    const QString path = QString::fromStdString(path_);
    auto lock = std::make_unique<LifetimeLock>(lockPathFor(path_));
    if (lock->heldElsewhere()) {
        // A copy is running. It is asked to come to the front; one that is busy, or still
        // starting, gets a few tries, and is never taken for crashed.
        for (int attempt = 0; attempt < kRaiseAttempts && !askRunningCopy(path); ++attempt)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return Claim::anotherRunning;
    }
    if (!lock->held() || !pathIsOursOrFree(path_)) return Claim::unavailable;

    // No copy runs: an endpoint still there was left by one that ended without removing it.
    auto server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(path)) {
        if (server->serverError() != QAbstractSocket::AddressInUseError) return Claim::unavailable;
        QLocalServer::removeServer(path);
        if (!server->listen(path)) return Claim::unavailable;
    }
    QObject::connect(server.get(), &QLocalServer::newConnection, server.get(), [impl = impl_.get()] { impl->accept(); });
    impl_->server = std::move(server);
    impl_->lock = std::move(lock);
    return Claim::first;
}

void InstanceEndpoint::attach(Window* window) {
    impl_->window = window;
    if (window && impl_->raisePending) {
        impl_->raisePending = false;
        impl_->raise();
    }
}

void InstanceEndpoint::release() {
    if (!impl_->server) return;
    impl_->server->close();
    impl_->server.reset();
    impl_->lock.reset();  // last: the endpoint is gone before a new copy may claim it
}

} // namespace kv
