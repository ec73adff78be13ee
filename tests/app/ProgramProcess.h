#pragma once
// The real program as a child process: started in a working folder with a runtime folder
// of its own on the offscreen platform, with optional arguments and environment values,
// and waited for with a deadline.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace kv::test {

constexpr int kProgramTimeoutMs = 10000;

// What the started program may not do, and where its complaints go (declared outside the
// class so that its member defaults are known where a default argument uses them).
struct ProgramLimits {
    rlim_t fileSizeLimit = RLIM_INFINITY;  // no file grows beyond this many bytes (a full disk)
    std::filesystem::path errors;          // where standard error goes; empty: inherited
};

class Program {
public:
    struct Options {
        std::vector<std::string> arguments;
        std::vector<std::pair<std::string, std::string>> environment;  // replaces inherited values
    };

    // Starts the program in `folder` with `runtime` as its XDG_RUNTIME_DIR; its standard
    // output goes to the file `output` when one is given.
    Program(const std::filesystem::path& folder, const std::filesystem::path& runtime, const Options& options = {},
            const ProgramLimits& limits = {}, const std::filesystem::path& output = {}) {
        std::vector<std::pair<std::string, std::string>> set = options.environment;
        set.emplace_back("XDG_RUNTIME_DIR", runtime.string());
        set.emplace_back("QT_QPA_PLATFORM", "offscreen");
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            bool replaced = false;
            for (const auto& [name, value] : set) replaced = replaced || entry.rfind(name + "=", 0) == 0;
            if (!replaced) env.push_back(entry);
        }
        for (const auto& [name, value] : set) env.push_back(name + "=" + value);
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::vector<std::string> args = {KV_KALVENDOR_BINARY};
        args.insert(args.end(), options.arguments.begin(), options.arguments.end());
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const std::string dir = folder.string();
        const std::string errorFile = limits.errors.string();
        const std::string outputFile = output.string();
        pid_ = ::fork();
        if (pid_ == 0) {
            if (::chdir(dir.c_str()) != 0) ::_exit(120);
            if (limits.fileSizeLimit != RLIM_INFINITY) {
                ::signal(SIGXFSZ, SIG_IGN);
                struct rlimit limit{limits.fileSizeLimit, limits.fileSizeLimit};
                ::setrlimit(RLIMIT_FSIZE, &limit);
            }
            if (!errorFile.empty()) {
                int fd = ::open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                if (fd >= 0) ::dup2(fd, 2);
            }
            if (!outputFile.empty()) {
                const int fd = ::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                if (fd < 0 || ::dup2(fd, STDOUT_FILENO) < 0) ::_exit(122);
                ::close(fd);
            }
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(121);
        }
    }
    ~Program() {
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    void signal(int number) { ::kill(pid_, number); }
    // The exit code, or -1000 when the program did not end in time (it is then killed).
    int wait() {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kProgramTimeoutMs);
        int status = 0;
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > end) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
                exited_ = true;
                return -1000;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        exited_ = true;
        if (WIFEXITED(status)) return WEXITSTATUS(status);
        return -WTERMSIG(status);
    }

private:
    pid_t pid_ = -1;
    bool exited_ = false;
};

inline bool waitFor(const std::function<bool()>& done, int timeoutMs = kProgramTimeoutMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace kv::test
