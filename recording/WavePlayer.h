#pragma once
// The wave player "Wave Player": plays an I/Q WAV file through the receive chain in place
// of the live input, with transport buttons, a position bar that can be dragged, and the
// recording's date, start, current and end time. Opening a recording gives the receiver its
// stored settings (sample rate, input mode, mode, bandwidth, and the frequency inside the
// recorded band); closing the player hands those back as it found them when it opened
// (whatever else changed meanwhile stays) and restarts the audio on them.
//
// Threads: the dialog, its commands and the receiver it changes are the GUI thread's. The capture
// thread reaches the player only through wavePlayerSource(): it asks whether a file plays,
// reads blocks from the playback file (whose lock keeps a close from overlapping a read)
// and posts a paint request after each block, never waiting on the GUI thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "dsp/receive/ReceivePorts.h"
#include "platform/dialog/Dialog.h"
#include "platform/dialog/FileDialog.h"
#include "receiver/Receiver.h"
#include "recording/WavFile.h"
#include "settings/ProgramOptions.h"

namespace kv {

// Sends a command to the main window and returns once it has been carried out.
using MainWindowCommand = std::function<void(int command)>;
// Shows the boxes of an outcome owned by the player's dialog and returns once they are
// answered (the application's part).
using OwnedNotices = std::function<void(const Dialog& owner, const Outcome& outcome)>;

class WavePlayer final : public Dialog {
public:
    // `options` keeps the folder a file was chosen in.
    WavePlayer(MainWindowCommand sendToMain, OwnedNotices showNotices, Receiver& receiver,
               ProgramOptions& options);
    ~WavePlayer() override { destroy(); }

    // Opens the current file and, when it is valid, has the main window restart the audio
    // for its sample rate; otherwise the " No valid file selected " box, owned by the
    // player. Either way the main window then brings its menus and panel in line with the
    // settings.
    void startPlayback();
    bool playing() const { return playing_.load(); }
    // The receiver as it was when the player opened.
    const ReceiverState& snapshot() const { return taken_; }
    // The controller's shutdown: playback ends and the receiver gets back what the player
    // took over (it is saved with the program), without an audio restart.
    void closeForShutdown();

protected:
    bool onInitDialog() override;
    void onDestroy() override;
    void onClose() override;
    void onCommand(int id, int code) override;
    void onScroll(int id, int code, int position) override;
    void onPaint() override;

private:
    void stopPlayback();
    void selectFile();
    void showStopped();
    void showTransport(int32_t transport);
    void endPlayback();
    // The recording's settings into the receiver, and the taken ones back.
    void takeOver(const RecordedSettings& recorded);
    void handBack();

    MainWindowCommand sendToMain_;
    OwnedNotices showNotices_;
    std::atomic<bool> playing_{false};
    int hold_ = 0;  // paints to skip while the user drags the position bar
    Receiver& receiver_;
    ProgramOptions& options_;
    ReceiverState taken_{};
};

// The menu command: activates the open player, or creates and shows it. Fails with the
// box "Error x%x" captioned "CreateDialog" when it cannot.
Outcome openPlayer(MainWindowCommand sendToMain, OwnedNotices showNotices, Receiver& receiver,
                   ProgramOptions& options);
// The open player, or nullptr.
WavePlayer* wavePlayer();
// Closes the player, if open, for the program's shutdown (see closeForShutdown).
void closePlayer();

// The file the player plays (chosen with "File...", empty at start).
std::string& currentWaveFileName();

// The player as the receive chain's file source.
IqFileSource& wavePlayerSource();

// What "File..." asks the desktop's file dialog for.
FileDialogRequest wavePlayerFileRequest(const Dialog* owner);

} // namespace kv
