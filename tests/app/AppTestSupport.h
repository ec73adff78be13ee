/*
 * Gives tests a loopback port, a message pump with a time limit, whole-file access, typed access
 * to raw bytes and a folder tree that lives as long as its object. The GUI application is created
 * on first request and then shared by the whole process.
 */
#pragma once
// Shared by the application tests: one GUI application per test process, a private
// working folder with its own runtime folder, and waiting for posted work.

#include "platform/gui/Application.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kv::test {

// Binds the socket `fd` to 127.0.0.1 on a port the system picks; returns that port.
inline uint16_t bindLoopback(int fd) {
    // The zeroed sin_port is what asks the system to pick a free port.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    // bind does not report the chosen port, so the address is read back from the socket.
    socklen_t length = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
    return ntohs(a.sin_port);
}

inline GuiApplication& ensureGuiApplication() {
    // The arguments are static so that they live as long as the application, which is never
    // deleted.
    static int argc = 1;
    static char name[] = "kv_app_tests";
    static char* argv[] = {name, nullptr};
    static GuiApplication* application = new GuiApplication(argc, argv);
    return *application;
}

inline bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 2000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The condition is tested before the time, so one that already holds succeeds even with a
    // timeout of 0.
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        processPendingMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

using Bytes = std::vector<unsigned char>;

inline Bytes readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline void writeFile(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

template <class T>
T fieldAt(const Bytes& bytes, size_t offset) {
    T value{};
    // A field that runs past the end reads as zero; memcpy also allows offsets that are not
    // aligned for T.
    if (offset + sizeof value <= bytes.size()) std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

template <class T>
void putField(Bytes& bytes, size_t offset, T value) {
    // The bytes must already reach offset + sizeof value; the vector is not grown here.
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

// A temporary working folder `work/` with a private runtime folder `runtime/` beside it.
class Workplace {
public:
    Workplace() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kv_app_XXXXXX").string();
        // mkdtemp replaces the six X in place, so the string holds the real folder name
        // afterwards.
        if (!::mkdtemp(pattern.data())) ADD_FAILURE() << "mkdtemp failed";
        root_ = pattern;
        std::filesystem::create_directory(work());
        std::filesystem::create_directory(runtime());
        std::filesystem::permissions(runtime(), std::filesystem::perms::owner_all);
    }
    ~Workplace() {
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(root_, ignored);
    }
    std::filesystem::path work() const { return root_ / "work"; }
    std::filesystem::path runtime() const { return root_ / "runtime"; }
    std::filesystem::path root() const { return root_; }

private:
    std::filesystem::path root_;
};

} // namespace kv::test
