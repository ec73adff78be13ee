// kalvendor-demod: demodulates I/Q recordings through the receive chain in worker
// threads, one file per thread at a time, up to -j at once, with progress on standard
// error.

#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "batch/BatchRun.h"
#include "batch/DemodJob.h"
#include "batch/DemodOptions.h"
#include "batch/FileIdentity.h"
#include "batch/Progress.h"
#include "batch/WavInput.h"

namespace {

using namespace kv::batch;

// Set by the signal handler and polled by main, once before the workers start and then after every
// wait, where it becomes run.stop(). An object of this type can be written from a signal handler;
// stopping threads or printing there would not be safe, so the handler does nothing more.
volatile sig_atomic_t g_stop = 0;

void onStopSignal(int) { g_stop = 1; }

void installStopHandlers() {
    struct sigaction action = {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets system calls that the signal interrupts, such as a read or write on a file,
    // resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &action, nullptr);
}

// "refused: <reason>" and the wave player's explanation of the files it takes, indented.
std::string refusal(const std::string& reason) {
    std::string text = "refused: " + reason + "\n  ";
    for (const char* c = kv::kWavAcceptedFilesText; *c != '\0'; ++c) {
        // Carriage returns are dropped, so a CR LF text comes out with plain newlines.
        if (*c == '\r') continue;
        text += *c;
        // The indent is added only if another line with text follows: "a\r\nb\r\n" becomes "a\n
        // b\n", and an empty CR LF line gets no trailing spaces.
        if (*c == '\n' && c[1] != '\0' && c[1] != '\r') text += "  ";
    }
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

int cpuCount() {
    cpu_set_t set;
    // The affinity mask counts the CPUs this process may run on, which can be fewer than the
    // machine has, as under taskset. The online count is the fallback if the call fails, and the
    // lower bound of 1 also covers sysconf returning -1.
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return static_cast<int>(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));
}

class Display {
public:
    // Quiet turns off the bars and the lines of successful files; failures are still printed.
    Display(bool terminal, bool quiet) : terminal_(terminal && !quiet), quiet_(quiet) {}

    // A finished or failed file: its line, above the bars.
    void finished(const FileJob& job) {
        // The bars have to go first, or this line would land below them and the next redraw would
        // erase it. They stay away until bars() is called again.
        clearBars();
        if (job.state == FileState::Failed) {
            std::fprintf(stderr, "kalvendor-demod: %s: %s\n", job.input.c_str(), job.error.c_str());
        } else if (!quiet_) {
            // For example, 480000 frames at 48000 Hz are 10 s of audio; done in 0.5 s, that is 20x
            // real time.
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
            // A failed file leaves both audio sums, so the overall bar can still fill up, but it
            // remains in the file count's total.
            if (job.state == FileState::Failed) continue;
            const double rate = job.plan.sampleRate;
            all.audioTotal += job.plan.frames / rate;
            all.audioDone += job.framesDone / rate;
            finishedCount += job.state == FileState::Done;
            if (job.state != FileState::Running) continue;
            ProgressFigures p{job.framesDone / rate, job.plan.frames / rate, seconds(now - job.start)};
            // The name is padded or cut to 24 characters so that the bars line up.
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
        // With nothing shown the escape must not be sent, since terminals take a count of 0 as 1
        // and would erase the line above.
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
        // The second figure is the signed offset from the centre: 7050000 Hz tuned with the centre
        // at 7000000 Hz prints +50000.
        std::snprintf(text, sizeof text, "tuned %d Hz (centre %+d Hz), pass band %.0f .. %.0f Hz",
                      p.tunedHz, p.tunedHz - p.centreHz, p.lowerEdgeHz, p.upperEdgeHz);
        return text;
    }

    bool terminal_;
    bool quiet_;
    // Bar lines now on the terminal, the distance clearBars() moves up. Each line printed by
    // bars() must be counted here.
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
    case ParseResult::Version:
        std::fputs(versionText().c_str(), stdout);
        return 0;
    case ParseResult::Usage:
        std::fprintf(stderr, "kalvendor-demod: %s\n\n%s", error.c_str(), usageText().c_str());
        return 2;
    case ParseResult::Run:
        break;
    }
    installStopHandlers();

    // Every file is checked here first, so a refused one is named at once, and no output
    // is planned over an input or over another output.
    std::vector<FileJob> jobs(options.inputs.size());
    Display display(isatty(STDERR_FILENO) == 1, options.quiet);
    // From here to the start of the run, an empty job.error means the file is still accepted. Only
    // a file that cannot be opened gets the long explanation of accepted files; a failed plan
    // gives just its reason.
    for (std::size_t k = 0; k < jobs.size(); ++k) {
        FileJob& job = jobs[k];
        job.input = options.inputs[k];
        WavInput wav;
        std::string reason;
        if (!wav.open(job.input, reason)) {
            job.error = refusal(reason);
        } else if (planFor(options, wav.sampleRate(), wav.frameCount(), wav.header(), job.plan, reason)) {
            job.output = outputPathFor(options, job.input, job.plan.mode);
            if (!wav.warning().empty())
                std::fprintf(stderr, "kalvendor-demod: %s: warning: %s\n", job.input.c_str(), wav.warning().c_str());
        } else {
            job.error = reason;
        }
    }
    std::vector<std::string> outputs;
    // Refused files keep an empty entry, so that outputs[k] and clashes[k] stay matched to
    // inputs[k].
    for (const FileJob& job : jobs) outputs.push_back(job.error.empty() ? job.output : std::string());
    const std::vector<std::string> clashes = outputClashes(options.inputs, outputs);
    for (std::size_t k = 0; k < jobs.size(); ++k) {
        FileJob& job = jobs[k];
        // An earlier refusal is kept in preference to a clash.
        if (job.error.empty()) job.error = clashes[k];
        if (job.error.empty()) continue;
        job.state = FileState::Failed;
        display.finished(job);
    }

    const int parallel = std::max(1, options.jobs > 0 ? options.jobs : cpuCount());
    const auto begin = Clock::now();
    // The jobs move into the run, so from here on their state is read through snapshot().
    BatchRun run(options, std::move(jobs));
    std::vector<bool> reported;
    // Files refused above already have their line on the screen; marking them here keeps the loop
    // from printing it again.
    for (const FileJob& job : run.snapshot()) reported.push_back(job.state == FileState::Failed);
    if (g_stop) run.stop(); // interrupted while the files were checked
    run.start(parallel);
    // Set one second back so that the first pass draws the bars without waiting out the 100 ms
    // interval.
    auto lastDraw = begin - std::chrono::seconds(1);
    for (bool finished = false; !finished;) {
        // The wait comes before the snapshot, so the pass that learns the run has finished still
        // sees and reports the last files' final states.
        finished = run.waitForChange(std::chrono::milliseconds(100));
        if (g_stop) run.stop();
        const std::vector<FileJob> now = run.snapshot();
        for (std::size_t k = 0; k < now.size(); ++k) {
            const bool ended = now[k].state == FileState::Done || now[k].state == FileState::Failed;
            if (!ended || reported[k]) continue;
            reported[k] = true;
            // After a stop, files that ended with exactly this error text get no line of their
            // own, as the single message at the end covers them. The text must match the one the
            // run sets.
            if (!(run.stopping() && now[k].error == "interrupted")) display.finished(now[k]);
        }
        // Redraws are limited to about ten a second however often files change, but the last pass
        // draws regardless, leaving the final totals on screen.
        if (finished || Clock::now() - lastDraw > std::chrono::milliseconds(100)) {
            display.bars(now, begin);
            lastDraw = Clock::now();
        }
    }
    run.join();
    // Checked before the files' states, so an interrupted run returns 130 (128 + SIGINT's 2, used
    // for all three signals) even if some files failed.
    if (run.stopping()) {
        std::fprintf(stderr, "kalvendor-demod: interrupted; no partial output was kept\n");
        return 130;
    }
    // Files refused before the start count too: one is enough for exit status 1, even if the rest
    // succeeded.
    for (const FileJob& job : run.snapshot())
        if (job.state != FileState::Done) return 1;
    return 0;
}
