/*
 * Runs a private PulseAudio server as a child process and points this process's sound clients at
 * it. start() makes the folder, spawns the server, polls it until it answers, adds the keep-alive
 * stream and only then changes the environment. stop() undoes whatever part of that was done, so
 * it also cleans up after a failed start. The process ids, the folder name and the saved variables
 * are the state that tells it what is left to undo.
 */
#include "tests/audio/PrivatePulseServer.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves it to the program to declare this variable; posix_spawn below passes it on as the
// child's environment.
extern char** environ;

namespace kv::test {

namespace {

// `command -v` is built into the shell and exits with 0 when it finds the program.
bool onPath(const char* program) {
    std::string command = std::string("command -v ") + program + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// Asks the process to end, gives it about a second (50 waits of 20 ms), then kills it. The id is
// reset to -1, so a second call does nothing.
void endProcess(pid_t& pid) {
    // Needed before any kill(): an id of 0 or -1 would signal a whole group of processes, the
    // tests included.
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    kill(pid, SIGCONT);  // a stopped process takes its SIGTERM once continued
    for (int i = 0; i < 50; ++i) {
        // Returns 0 while the child still runs; once it has ended, this call also reaps it.
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            pid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

} // namespace

pid_t PrivatePulseServer::spawn(const std::string& commandLine, const std::string& logFile) const {
    // The child gets the private folders in its environment; /bin/sh splits the line.
    std::string env = "HOME='" + folder_ + "' XDG_RUNTIME_DIR='" + folder_ + "/runtime' PULSE_RUNTIME_PATH='" +
                      folder_ + "/runtime' XDG_CONFIG_HOME='" + folder_ + "/config' PULSE_STATE_PATH='" + folder_ +
                      "/state' PULSE_SERVER='unix:" + socket_ + "' ";
    // `exec` puts env, and then the program, in the shell's place, so the returned id is the
    // program's own and signals reach it directly.
    std::string line = "exec env " + env + commandLine + " >'" + logFile + "' 2>&1";
    const char* argv[] = {"/bin/sh", "-c", line.c_str(), nullptr};
    pid_t pid = -1;
    // Reports only whether the shell could be started. A program that fails afterwards shows in
    // its log and, for the server, by not answering.
    if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
        return -1;
    return pid;
}

// An empty optional marks a variable that was not set, as opposed to one set to nothing. The old
// value is copied before setenv, which may invalidate the pointer from getenv. Override each name
// once between stops, since stop() restores in the order of saving and a later entry would win.
void PrivatePulseServer::overrideEnvironment(const std::string& name, const std::string& value) {
    const char* old = std::getenv(name.c_str());
    savedEnvironment_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    setenv(name.c_str(), value.c_str(), 1);
}

// The variables in front and the redirection apply to one simple command, so pass a single one.
// The result is the status from std::system, where 0 means success.
int PrivatePulseServer::command(const std::string& arguments) const {
    std::string line = "PULSE_SERVER='unix:" + socket_ + "' HOME='" + folder_ + "' " + arguments + " >/dev/null 2>&1";
    return std::system(line.c_str());
}

// A failure may leave the folder and a running server behind for stop(), but the environment is
// still untouched then.
bool PrivatePulseServer::start(std::string& why) {
    if (!onPath("pulseaudio") || !onPath("pactl") || !onPath("pacat")) {
        why = "pulseaudio and pulseaudio-utils are not installed";
        return false;
    }
    // A writable array, because mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/kv-pulse-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        why = "no temporary folder";
        return false;
    }
    folder_ = pattern;
    for (const char* sub : {"/runtime", "/config", "/state"})
        std::filesystem::create_directories(folder_ + sub);
    std::filesystem::permissions(folder_ + "/runtime", std::filesystem::perms::owner_all);
    // Set before the first spawn() or command(), which both build PULSE_SERVER from it.
    socket_ = folder_ + "/runtime/native";
    {
        std::ofstream client(folder_ + "/client.conf");
        client << "autospawn = no\n";
    }

    // -n: none of the system's default modules (no hardware probing, no D-Bus policy);
    // the server runs as long as we want (it may be root in CI: it warns and goes on).
    server_ = spawn("pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit --use-pid-file=false"
                    " --system=false --log-target=stderr"
                    " -L 'module-native-protocol-unix socket=" + socket_ + " auth-anonymous=1'"
                    " -L 'module-null-sink sink_name=kv_null rate=48000 channels=2'",
                    folder_ + "/server.log");
    if (server_ <= 0) {
        why = "pulseaudio could not be started";
        return false;
    }
    bool answering = false;
    // Up to 100 tries with 50 ms before each, so at least five seconds pass before it gives up.
    for (int i = 0; i < 100 && !answering; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        answering = command("pactl info") == 0;
    }
    if (!answering) {
        // The log is copied into `why` now, because stop() removes it with the folder.
        std::ifstream log(folder_ + "/server.log");
        std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
        why = "the private pulseaudio did not answer; its log:\n" + text;
        return false;
    }
    command("pactl set-default-sink kv_null");
    command("pactl set-default-source kv_null.monitor");
    // /dev/zero has no end, so the stream does not run out by itself.
    keepAlive_ = spawn("pacat --playback --raw --format=s16le --rate=48000 --channels=2 --device=kv_null /dev/zero",
                       folder_ + "/keepalive.log");

    // This process's ALSA pulse plugin (and its libpulse) talk to the private server only,
    // and keep their cookie and runtime link in the private folder, out of the user's home.
    overrideEnvironment("PULSE_SERVER", "unix:" + socket_);
    overrideEnvironment("PULSE_CLIENTCONFIG", folder_ + "/client.conf");
    overrideEnvironment("PULSE_COOKIE", folder_ + "/cookie");
    overrideEnvironment("PULSE_RUNTIME_PATH", folder_ + "/runtime");
    overrideEnvironment("PULSE_STATE_PATH", folder_ + "/state");
    return true;
}

void PrivatePulseServer::killServer() {
    if (server_ <= 0)
        return;
    // SIGKILL also ends a frozen server, so the wait returns. With the id reset, stop() skips the
    // server but still ends the keep-alive stream.
    kill(server_, SIGKILL);
    waitpid(server_, nullptr, 0);
    server_ = -1;
}

void PrivatePulseServer::freezeServer() {
    if (server_ > 0)
        kill(server_, SIGSTOP);
}

// The client goes before its server, and the folder goes last because both processes use it.
// Calling it again is harmless, which matters as the destructor follows a fixture's own stop().
void PrivatePulseServer::stop() {
    endProcess(keepAlive_);
    endProcess(server_);
    for (const auto& [name, value] : savedEnvironment_) {
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
    savedEnvironment_.clear();
    if (!folder_.empty()) {
        std::error_code ignored;
        // The overload with an error code reports a failed removal without throwing, as this also
        // runs from the destructor.
        std::filesystem::remove_all(folder_, ignored);
        folder_.clear();
    }
}

} // namespace kv::test
