/*
 * Records blocks of 16-bit stereo audio into WAV files, with a small dialog showing the path and
 * the elapsed time. openRecorder creates the dialog, opens the file and then marks the recording
 * as running; recordBlock writes the blocks and moves to a new file when the size limit is passed.
 * recordBlock touches the dialog by posting to its handle, and the path it shares with the dialog
 * is guarded by pathLock_. stop closes the file and destroys the dialog, and dialogGone clears the
 * running state.
 */
#include "recording/WaveRecorder.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <algorithm>
#include <optional>
#include <vector>
#include <sys/stat.h>

#include "platform/gui/Application.h"
#include "platform/gui/Window.h"
#include "recording/WavFile.h"
#include "resources/dialogs/RecDialog.h"
#include "platform/core/RelaxedAccess.h"
#include "settings/StartDir.h"

namespace kv {

// Hours wrap after a day: 90061 seconds are 25 h 1 min 1 s and show as " 1:01:01". A negative span
// shows as zero.
std::string elapsedText(int64_t seconds) {
    if (seconds < 0) seconds = 0;
    char text[32];
    std::snprintf(text, sizeof text, " %d:%.2d:%.2d", int(seconds / 3600 % 24), int(seconds / 60 % 60),
                  int(seconds % 60));
    return text;
}

class WaveRecorder::RecorderDialog final : public Dialog {
public:
    explicit RecorderDialog(WaveRecorder& owner) : owner_(owner) {}
    ~RecorderDialog() override { destroy(); }

protected:
    bool onInitDialog() override {
        setIcons(*owner_.resources_.icon, *owner_.resources_.icon);
        return true;
    }
    void onDestroy() override { owner_.dialogGone(); }
    void onClose() override { owner_.stop(); }
    void onCommand(int id, int) override {
        if (id == kRecorderStop || id == kRecorderClose) owner_.stop();
    }
    void onPaint() override {
        // After a write error the end is fixed, so later paints repeat the same time instead of
        // counting on.
        const auto end = stoppedAt_ ? *stoppedAt_ : std::chrono::steady_clock::now();
        const auto elapsed = end - owner_.openedAt_;
        setText(kRecorderElapsed, elapsedText(std::chrono::duration_cast<std::chrono::seconds>(elapsed).count()));
    }
    // Both messages are posted through the dialog handle, which lets recordBlock report an error
    // without calling into the dialog itself.
    void onMessage(int message, intptr_t) override {
        if (message == kRaiseMessage) raiseWithoutFocus();
        if (message == kWriteErrorMessage) {
            // The recording stopped: so does its counter.
            stoppedAt_ = std::chrono::steady_clock::now();
            setText(kRecorderPath, "Write error, recording stopped: " + owner_.currentPath());
            onPaint();
        }
    }

private:
    WaveRecorder& owner_;
    std::optional<std::chrono::steady_clock::time_point> stoppedAt_;  // the write error that stopped the file
};

namespace {

// The recorders that exist (GUI thread), so that one's dialog can keep clear of another's.
std::vector<WaveRecorder*>& liveRecorders() {
    static std::vector<WaveRecorder*> recorders;
    return recorders;
}

// The comparisons are strict, so dialogs that merely share an edge do not overlap.
bool overlap(const Rect& a, const Rect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

} // namespace

WaveRecorder::WaveRecorder(const RecorderResources& resources, WavFile& file)
    : resources_(resources), file_(file) {
    // For a static recorder this first use builds the list before the recorder's own construction
    // ends, so the list is destroyed after it and the destructor can still erase from it.
    liveRecorders().push_back(this);
}

WaveRecorder::~WaveRecorder() { std::erase(liveRecorders(), this); }

// Below the other recorder's dialog (above it where the screen ends), so that neither
// hides the other.
void WaveRecorder::placeClearOfOtherRecorders() {
    constexpr int kGap = 4;
    for (WaveRecorder* other : liveRecorders()) {
        Dialog* them = other != this ? other->dialog() : nullptr;
        if (them == nullptr) continue;
        const Rect theirs = them->windowRect(), mine = dialog_->windowRect();
        if (!overlap(theirs, mine)) continue;
        const Rect screen = availableScreenArea(theirs);
        int top = theirs.bottom + kGap;
        // With the other dialog from 400 to 600, a height of 200 and a screen ending at 768, 604 +
        // 200 runs past the end, so the top becomes 400 - 4 - 200 = 196. The max keeps the top
        // edge on the screen when there is no room above either.
        if (top + mine.height() > screen.bottom) top = std::max(screen.top, theirs.top - kGap - mine.height());
        dialog_->moveTo(theirs.left, top);
    }
}

// The object stays after its window is destroyed, so the pointer alone does not tell whether a
// dialog is open.
Dialog* WaveRecorder::dialog() { return dialog_ && dialog_->exists() ? dialog_.get() : nullptr; }

bool WaveRecorder::isRecording() const { return recording_.load() && handle_.load() != kNoDialog; }

// A running recording is just brought forward. Otherwise a fresh dialog replaces the old object,
// which also drops an earlier stoppedAt_. The handle and recording_ are set last, so isRecording()
// stays false until the attempt to open the file is over.
Outcome WaveRecorder::openRecorder() {
    if (dialog() != nullptr && recording_.load()) {
        dialog_->bringToFront();
        return {};
    }
    dialog_ = std::make_unique<RecorderDialog>(*this);
    if (!dialog_->create(*resources_.dialogTemplate, nullptr)) {
        dialog_.reset();
        return Outcome::failure(dialogCreationNotice(errno));
    }
    openedAt_ = std::chrono::steady_clock::now();
    errorReported_.store(false);
    dialog_->show(SW_SHOWNORMAL);
    placeClearOfOtherRecorders();
    dialog_->bringToFront();
    startFile();
    handle_.store(dialog_->handle());
    recording_.store(true);
    dialog_->requestPaint();
    return {};
}

std::string WaveRecorder::nextPath() const {
    std::string folder = startDir.empty() ? std::string(".") : startDir;
    const std::string sub = std::string("/") + resources_.folder;
    // A start folder whose path already contains the subfolder is used as it is; otherwise the
    // subfolder is appended and created. The fallback to "." keeps folder non-empty, which back()
    // requires.
    if (folder.find(sub) == std::string::npos) {
        if (folder.back() != '/') folder += '/';
        folder += resources_.folder;
        ::mkdir(folder.c_str(), 0755);  // an existing folder is fine
    }
    if (folder.back() != '/') folder += '/';
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    // The reentrant form is needed because names are built both when the recorder opens and in
    // recordBlock at a roll-over.
    localtime_r(&now, &t);
    char name[96];
    // The pattern must take seven ints in this order. The tuned frequency is padded to eight
    // digits: 7000000 becomes 07000000.
    std::snprintf(name, sizeof name, resources_.namePattern, t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                  t.tm_min, t.tm_sec, file_.receiverSettings().tunedHz);
    return folder + name;
}

// Returns a copy made under the lock, since recordBlock may replace path_ at a roll-over.
std::string WaveRecorder::currentPath() const {
    std::lock_guard hold(pathLock_);
    return path_;
}

void WaveRecorder::startFile() {
    const std::string wanted = nextPath();
    // Without a file the dialog still counts the time; a name that is taken gives the next
    // free one.
    const std::string path = file_.openWrite(wanted.c_str()) ? file_.path() : wanted;
    bytes_.store(0);
    {
        std::lock_guard hold(pathLock_);
        path_ = path;
    }
    if (dialog_) dialog_->setText(kRecorderPath, path);
}

// The flag goes down first so that isRecording() is false before the file closes. Destroying the
// window comes last and leads to dialogGone, which clears the handle.
void WaveRecorder::stop() {
    recording_.store(false);
    file_.close();
    if (dialog_) dialog_->destroy();
}

void WaveRecorder::dialogGone() {
    recording_.store(false);
    handle_.store(kNoDialog);
}

void WaveRecorder::bringToFront() { postDialogMessage(handle_.load(), kRaiseMessage, 0); }

void WaveRecorder::recordBlock(const int16_t* frames, int count) {
    const int bytes = count * 4;
    const DialogHandle handle = handle_.load();
    // The exchange lets one message through per opening of the recorder, even if a write fails
    // again later.
    if (!file_.writeBytes(frames, bytes) && !errorReported_.exchange(true))
        postDialogMessage(handle, kWriteErrorMessage, 0);
    postDialogPaint(handle);
    // fetch_add returns the old count, so the block is added once more to get the new total. The
    // check follows the write, so a file may pass the limit by part of a block: with a limit of
    // 1000000 and blocks of 8192 bytes, the 123rd block brings 1007616 and triggers the change.
    const uint32_t total = bytes_.fetch_add(uint32_t(bytes)) + uint32_t(bytes);
    if (total > rollOverLimit_.load()) {
        // Reset before the attempt, so a failed roll-over is not tried again at the next block. A
        // file closed meanwhile makes rollOver return false, and no new file appears after Stop or
        // a write error.
        bytes_.store(0);
        if (file_.rollOver(nextPath().c_str())) {
            const std::string path = file_.path();
            {
                std::lock_guard hold(pathLock_);
                path_ = path;
            }
            postDialogText(handle, kRecorderPath, path);
        }
    }
}

WaveRecorder& iqRecorder() {
    // The name pattern is filled in by nextPath and has to match its arguments in number, type and
    // order; the folder is created below the start folder.
    static WaveRecorder recorder({&kRecDialog, &kRecDialogIcon, "radiowaves", "RX%.4d%.2d%.2dh%.2dm%.2ds%.2d_%.8d.wav"},
                                 iqRecordingFile());
    return recorder;
}

WaveRecorder& outputRecorder() {
    static WaveRecorder recorder(
        {&kRecOutDialog, &kRecOutDialogIcon, "receptions", "OutRX%.4d%.2d%.2dh%.2dm%.2ds%.2d_%.8d.wav"},
        outputRecordingFile());
    return recorder;
}

} // namespace kv
