#pragma once
// The two recorders: the I/Q recorder (the corrected input as the receive chain processes
// it, into "radiowaves") and the demodulated output recorder (the audio as it is played,
// into "receptions"). Each is a small modeless dialog with the file path, the time since
// it opened and "Stop"; recording starts when the dialog opens and ends when it closes,
// and a new file is started after every 2^30 bytes.
//
// Threads: the dialog lives on the GUI thread (open, Stop, close, teardown). The blocks
// come from an audio thread (the capture thread for I/Q, the output thread for the
// demodulated audio) through recordBlock, which never waits on the GUI thread: the paint
// request, the new path after a roll-over, the raise and a write error are posted to the
// dialog. The recorder's flags and byte count are atomics; the file's own lock keeps its
// close from overlapping a write (WavFile.h), and a roll-over never reopens a file that
// Stop has closed.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/core/Outcome.h"
#include "platform/dialog/Dialog.h"

namespace kv {

class WavFile;
struct IconTemplate;

struct RecorderResources {
    const DialogTemplate* dialogTemplate;
    const IconTemplate* icon;
    const char* folder;       // under the start folder: "radiowaves"
    const char* namePattern;  // year, month, day, hour, minute, second, tuned Hz
};

// " %d:%.2d:%.2d" of a duration in seconds, hours wrapping at 24.
std::string elapsedText(int64_t seconds);

class WaveRecorder {
public:
    static constexpr uint32_t kRollOverBytes = 1u << 30;
    // Private messages of the recorder dialog.
    static constexpr int kRaiseMessage = 1;
    static constexpr int kWriteErrorMessage = 2;

    WaveRecorder(const RecorderResources& resources, WavFile& file);
    ~WaveRecorder();

    // --- GUI thread ---
    // The menu command: activates the dialog while it records; otherwise creates it, shows
    // it and starts the first file. A dialog that would open over another recorder's
    // opens below it. Fails with the box "Error x%x" captioned "CreateDialog" when the
    // dialog cannot be created.
    Outcome openRecorder();
    // "Stop", the close command and the close box: the file is closed (complete with its
    // INFO list) before the dialog goes away.
    void stop();
    // The controller's shutdown: the same, for whatever is open.
    void teardown() { stop(); }
    Dialog* dialog();
    // The file now being written ("" before the first).
    std::string currentPath() const;
    // Tests: roll over after this many bytes instead of 2^30.
    void setRollOverLimit(uint32_t bytes) { rollOverLimit_.store(bytes); }

    // --- Audio thread ---
    // True while the dialog exists and records.
    bool isRecording() const;
    // Keeps the dialog in view without taking the keyboard focus (posted).
    void bringToFront();
    // One block of interleaved 16-bit stereo frames.
    void recordBlock(const int16_t* frames, int count);

private:
    class RecorderDialog;
    // The folder (created when missing) and the name for a file started now.
    std::string nextPath() const;
    void startFile();
    void dialogGone();
    void placeClearOfOtherRecorders();

    RecorderResources resources_;
    WavFile& file_;
    std::unique_ptr<RecorderDialog> dialog_;
    std::atomic<DialogHandle> handle_{kNoDialog};
    std::atomic<bool> recording_{false};
    std::atomic<uint32_t> bytes_{0};
    std::atomic<uint32_t> rollOverLimit_{kRollOverBytes};
    std::atomic<bool> errorReported_{false};
    std::chrono::steady_clock::time_point openedAt_{};
    mutable std::mutex pathLock_;  // leaf lock, held only to copy path_
    std::string path_;
};

// The two process-wide recorders.
WaveRecorder& iqRecorder();
WaveRecorder& outputRecorder();

} // namespace kv
