#pragma once
// A private PulseAudio server for tests that must meet a real sound server: its own
// runtime folder, socket, home and configuration under a temporary folder, a null sink
// "kv_null" at 48000 Hz that is the default sink and whose monitor is the default source,
// and a keep-alive stream of silence (without it every new stream stalls for a second or
// two while the sink wakes up). This process's ALSA "pulse" plugin is pointed at it through
// PULSE_SERVER. The user's own sound server, if any, is never touched.

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>
#include <sys/types.h>

namespace kv::test {

class PrivatePulseServer {
public:
    PrivatePulseServer() = default;
    ~PrivatePulseServer() { stop(); }
    PrivatePulseServer(const PrivatePulseServer&) = delete;
    PrivatePulseServer& operator=(const PrivatePulseServer&) = delete;

    // Starts the server and waits until it answers; false (with `why` set) when it cannot.
    bool start(std::string& why);
    // Ends the processes we started (by their ids) and removes the folder.
    void stop();
    // Kills the server at once (SIGKILL), as a crashed sound server goes away: its clients
    // are not told. The folder stays until stop().
    void killServer();
    // Stops the server (SIGSTOP), as a frozen sound server stands: its socket stays open and
    // nothing answers. stop() continues it before ending it.
    void freezeServer();

    // Runs a pulseaudio-utils command (pactl ...) against the server; its exit status.
    int command(const std::string& arguments) const;

private:
    pid_t spawn(const std::string& commandLine, const std::string& logFile) const;
    void overrideEnvironment(const std::string& name, const std::string& value);

    std::string folder_;
    std::string socket_;
    pid_t server_ = -1;
    pid_t keepAlive_ = -1;
    std::vector<std::pair<std::string, std::optional<std::string>>> savedEnvironment_;
};

} // namespace kv::test

// Starts `server` in a test body or a fixture's SetUp: without pulseaudio the test skips,
// except in CI (CI=true), where it fails.
#define KV_START_PRIVATE_PULSE_OR_SKIP(server)                                                    \
    do {                                                                                          \
        std::string why_;                                                                         \
        if (!(server).start(why_)) {                                                              \
            const char* ci_ = std::getenv("CI");                                                  \
            if (ci_ != nullptr && std::string(ci_) == "true")                                     \
                FAIL() << "a private PulseAudio server must run in CI: " << why_;                 \
            GTEST_SKIP() << "no private PulseAudio server could be started: " << why_;            \
        }                                                                                         \
    } while (false)
