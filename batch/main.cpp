// kalvendor-demod: demodulates I/Q recordings through the receive chain in worker
// processes, one file per worker, up to -j at a time, with progress on standard error.

#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "batch/DemodJob.h"
#include "batch/DemodOptions.h"
#include "batch/Progress.h"
#include "batch/WavInput.h"

namespace {

using namespace kv::batch;
using Clock = std::chrono::steady_clock;

volatile sig_atomic_t g_stop = 0;

void onStopSignal(int) { g_stop = 1; }

void installStopHandlers() {
    struct sigaction action = {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no restart: a waiting poll returns at once
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &action, nullptr);
}

// A worker's report through its pipe; each one is written whole (below PIPE_BUF).
struct Report {
    char kind; // 'P' progress, 'D' done, 'F' failed
    int64_t done;
    int64_t total;
    char text[512];
};

enum class State { Pending, Running, Done, Failed };

struct FileJob {
    std::string input, output;
    DemodPlan plan;
    State state = State::Pending;
    pid_t pid = -1;
    int fd = -1;
    int64_t done = 0;
    Clock::time_point start, end;
    std::string error;
    bool reported = false;
};

// "refused: <reason>" and the wave player's explanation of the files it takes, indented.
std::string refusal(const std::string& reason) {
    std::string text = "refused: " + reason + "\n  ";
    for (const char* c = kAcceptedFilesText; *c != '\0'; ++c) {
        if (*c == '\r') continue;
        text += *c;
        if (*c == '\n' && c[1] != '\0' && c[1] != '\r') text += "  ";
    }
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

int cpuCount() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)) > 0 ? static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN)) : 1;
}

void sendReport(int fd, char kind, int64_t done, int64_t total, const std::string& text) {
    Report r = {};
    r.kind = kind;
    r.done = done;
    r.total = total;
    std::snprintf(r.text, sizeof r.text, "%s", text.c_str());
    const char* p = reinterpret_cast<const char*>(&r);
    for (std::size_t left = sizeof r; left > 0;) {
        const ssize_t n = write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

// The worker: one file, reports through `fd`; exits 0 when done.
[[noreturn]] void runWorker(const DemodOptions& options, const FileJob& job, int fd) {
    auto last = Clock::now();
    const ProgressHook hook = [&](int64_t done, int64_t total) {
        if (g_stop) return false;
        const auto now = Clock::now();
        if (now - last > std::chrono::milliseconds(50)) {
            last = now;
            sendReport(fd, 'P', done, total, "");
        }
        return true;
    };
    std::string error;
    const bool ok = demodulateFile(options, job.input, job.output, hook, error);
    if (ok)
        sendReport(fd, 'D', job.plan.frames, job.plan.frames, "");
    else
        sendReport(fd, 'F', 0, job.plan.frames, error);
    close(fd);
    _exit(ok ? 0 : 1);
}

class Display {
public:
    Display(bool terminal, bool quiet) : terminal_(terminal && !quiet), quiet_(quiet) {}

    // A finished or failed file: its line, above the bars.
    void finished(const FileJob& job) {
        clearBars();
        if (job.state == State::Failed) {
            std::fprintf(stderr, "kalvendor-demod: %s: %s\n", job.input.c_str(), job.error.c_str());
        } else if (!quiet_) {
            const double audio = static_cast<double>(job.plan.frames) / job.plan.sampleRate;
            const double wall = seconds(job.end - job.start);
            std::fprintf(stderr, "%s -> %s: %s %s, %.1f s of audio in %.2f s (%.0fx real time)\n",
                         job.input.c_str(), job.output.c_str(), modeName(job.plan.mode),
                         tuningText(job.plan).c_str(), audio, wall,
                         wall > 0.0 ? audio / wall : 0.0);
        }
    }

    // The bars of the running files and the overall one (terminal only).
    void bars(const std::vector<FileJob>& jobs, Clock::time_point begin) {
        if (!terminal_) return;
        clearBars();
        const auto now = Clock::now();
        ProgressFigures all;
        all.elapsed = seconds(now - begin);
        int finishedCount = 0;
        for (const FileJob& job : jobs) {
            if (job.state == State::Failed) continue;
            const double rate = job.plan.sampleRate;
            all.audioTotal += job.plan.frames / rate;
            all.audioDone += (job.state == State::Done ? job.plan.frames : job.done) / rate;
            finishedCount += job.state == State::Done;
            if (job.state != State::Running) continue;
            ProgressFigures p{job.done / rate, job.plan.frames / rate, seconds(now - job.start)};
            std::fprintf(stderr, "%-24.24s %s\n", baseName(job.input).c_str(),
                         progressBar(p, 24).c_str());
            ++shown_;
        }
        char head[64];
        std::snprintf(head, sizeof head, "all %d/%zu files", finishedCount, jobs.size());
        std::fprintf(stderr, "%-24.24s %s\n", head, progressBar(all, 24).c_str());
        ++shown_;
        std::fflush(stderr);
    }

private:
    void clearBars() {
        if (!terminal_ || shown_ == 0) return;
        std::fprintf(stderr, "\033[%dA\033[J", shown_); // up to the first bar, clear below
        shown_ = 0;
    }
    static std::string baseName(const std::string& path) {
        const auto slash = path.find_last_of('/');
        return slash == std::string::npos ? path : path.substr(slash + 1);
    }
    static std::string tuningText(const DemodPlan& p) {
        char text[96];
        std::snprintf(text, sizeof text, "tuned %d Hz (centre %+d Hz), pass band %.0f .. %.0f Hz",
                      p.tunedHz, p.tunedHz - p.centreHz, p.lowerEdgeHz, p.upperEdgeHz);
        return text;
    }

    bool terminal_;
    bool quiet_;
    int shown_ = 0;
};

} // namespace

int main(int argc, char** argv) {
    DemodOptions options;
    std::string error;
    switch (parseArguments(argc, argv, options, error)) {
    case ParseResult::Help:
        std::fputs(usageText().c_str(), stdout);
        return 0;
    case ParseResult::Usage:
        std::fprintf(stderr, "kalvendor-demod: %s\n\n%s", error.c_str(), usageText().c_str());
        return 2;
    case ParseResult::Run:
        break;
    }
    installStopHandlers();
    signal(SIGPIPE, SIG_IGN);

    // Every file is checked here first, so a refused one is named at once.
    std::vector<FileJob> jobs(options.inputs.size());
    Display display(isatty(STDERR_FILENO) == 1, options.quiet);
    for (std::size_t k = 0; k < jobs.size(); ++k) {
        FileJob& job = jobs[k];
        job.input = options.inputs[k];
        WavInput wav;
        std::string reason;
        if (!wav.open(job.input, reason)) {
            job.error = refusal(reason);
        } else if (planFor(options, wav.sampleRate(), wav.frameCount(), wav.header(), job.plan,
                           reason)) {
            job.output = outputPathFor(options, job.input, job.plan.mode);
            if (job.output == job.input) reason = "the output would replace the recording";
        }
        if (job.error.empty() && !reason.empty()) job.error = reason;
        if (!job.error.empty()) {
            job.state = State::Failed;
            display.finished(job);
            job.reported = true;
        }
    }

    const int parallel = std::max(1, options.jobs > 0 ? options.jobs : cpuCount());
    const auto begin = Clock::now();
    auto lastDraw = begin - std::chrono::seconds(1);
    bool stopping = false;
    for (;;) {
        if (g_stop && !stopping) { // pass the stop on to the workers once
            stopping = true;
            for (FileJob& job : jobs)
                if (job.state == State::Running) kill(job.pid, SIGTERM);
        }
        int running = 0;
        for (const FileJob& job : jobs) running += job.state == State::Running;
        for (FileJob& job : jobs) {
            if (stopping || running >= parallel) break;
            if (job.state != State::Pending) continue;
            int pipeEnds[2];
            if (pipe(pipeEnds) != 0) {
                job.state = State::Failed;
                job.error = std::string("cannot start a worker: ") + std::strerror(errno);
                display.finished(job);
                continue;
            }
            std::fflush(nullptr);
            const pid_t pid = fork();
            if (pid == 0) {
                close(pipeEnds[0]);
                for (const FileJob& other : jobs)
                    if (other.fd >= 0) close(other.fd);
                runWorker(options, job, pipeEnds[1]);
            }
            close(pipeEnds[1]);
            if (pid < 0) {
                close(pipeEnds[0]);
                job.state = State::Failed;
                job.error = std::string("cannot start a worker: ") + std::strerror(errno);
                display.finished(job);
                continue;
            }
            job.pid = pid;
            job.fd = pipeEnds[0];
            job.state = State::Running;
            job.start = Clock::now();
            ++running;
        }
        if (running == 0) break;

        std::vector<pollfd> fds;
        std::vector<FileJob*> owners;
        for (FileJob& job : jobs)
            if (job.state == State::Running) {
                fds.push_back({job.fd, POLLIN, 0});
                owners.push_back(&job);
            }
        poll(fds.data(), fds.size(), 100);
        for (std::size_t k = 0; k < fds.size(); ++k) {
            if ((fds[k].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
            FileJob& job = *owners[k];
            Report r;
            const ssize_t n = read(job.fd, &r, sizeof r);
            if (n < 0 && errno == EINTR) continue;
            if (n == static_cast<ssize_t>(sizeof r)) {
                if (r.kind == 'P') job.done = r.done;
                if (r.kind == 'F') job.error = r.text;
                if (r.kind == 'D') job.done = r.done;
                continue;
            }
            // End of the pipe: the worker has finished.
            close(job.fd);
            job.fd = -1;
            int status = 0;
            while (waitpid(job.pid, &status, 0) < 0 && errno == EINTR) {}
            job.end = Clock::now();
            const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
            job.state = ok ? State::Done : State::Failed;
            if (!ok && job.error.empty())
                job.error = WIFSIGNALED(status)
                                ? std::string("the worker ended by signal ") + strsignal(WTERMSIG(status))
                                : "the worker failed";
            if (!(stopping && job.error == "interrupted")) display.finished(job);
            job.reported = true;
        }
        if (Clock::now() - lastDraw > std::chrono::milliseconds(100)) {
            display.bars(jobs, begin);
            lastDraw = Clock::now();
        }
    }
    display.bars(jobs, begin);
    if (g_stop) {
        std::fprintf(stderr, "kalvendor-demod: interrupted; no partial output was kept\n");
        return 130;
    }
    for (const FileJob& job : jobs)
        if (job.state != State::Done) return 1;
    return 0;
}
