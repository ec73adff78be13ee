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

std::string folderOf(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

// True when nothing is at `path`, or a socket of ours is; a file of another user (the
// temp folder is shared) is neither trusted nor removed.
bool pathIsOursOrFree(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT;
    return S_ISSOCK(st.st_mode) && st.st_uid == ::getuid();
}

// Serialises the check-and-claim of two programs starting at the same moment: an
// advisory lock on the endpoint's folder, which creates no file. Gives up after two
// seconds and goes on unlocked.
class FolderLock {
public:
    explicit FolderLock(const std::string& folder) {
        fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ < 0) return;
        for (int i = 0; i < 200; ++i) {
            if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
                locked_ = true;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~FolderLock() {
        if (locked_) ::flock(fd_, LOCK_UN);
        if (fd_ >= 0) ::close(fd_);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int fd_ = -1;
    bool locked_ = false;
};

// Asks the copy listening at `path` to come to the front; false when none answers.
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
    FolderLock lock(folderOf(path_));
    const QString path = QString::fromStdString(path_);
    if (!pathIsOursOrFree(path_)) return Claim::unavailable;
    if (askRunningCopy(path)) return Claim::anotherRunning;

    auto server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(path)) {
        // Nobody answered, yet the endpoint is there: a crashed copy left it.
        if (server->serverError() != QAbstractSocket::AddressInUseError) return Claim::unavailable;
        QLocalServer::removeServer(path);
        if (!server->listen(path)) return Claim::unavailable;
    }
    QObject::connect(server.get(), &QLocalServer::newConnection, server.get(), [impl = impl_.get()] { impl->accept(); });
    impl_->server = std::move(server);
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
}

} // namespace kv
