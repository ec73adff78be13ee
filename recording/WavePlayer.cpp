/*
 * Runs the player dialog and feeds its file to the receive chain. Play, Back or Forward opens the
 * chosen file, moves its stored settings into the receiver, has the audio restarted and then
 * raises the playing flag; from there the capture thread pulls blocks through PlayerSource and
 * posts a paint after each, which moves the bar and the clock. The receiver state saved when the
 * dialog opens is written back when it closes. The two threads share the playback file, the
 * playing flag and the dialog handle, not the dialog object.
 */
#include "recording/WavePlayer.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/gui/Window.h"
#include "recording/WavFile.h"
#include "resources/Commands.h"
#include "resources/dialogs/PlayDialog.h"

namespace kv {

namespace {

constexpr int kBarRange = 1000;
constexpr int kDragHold = 10;  // paints that leave the bar where the user put it

constexpr char kInvalidFileCaption[] = " No valid file selected ";
constexpr char kWaveFolder[] = "./radiowaves/";

// The object can outlive its window: after a close it stays here until openPlayer replaces it or
// closePlayer frees it, which is why wavePlayer() also asks exists().
std::unique_ptr<WavePlayer> openDialog;
// Kept apart from openDialog so that the capture thread can post a paint without touching an
// object the GUI thread may replace.
std::atomic<DialogHandle> playerHandle{kNoDialog};

// The receive chain's view of the player.
class PlayerSource final : public IqFileSource {
public:
    // A paused file counts as not playing, though it stays open and keeps its position. The flag
    // alone is not enough, because selectFile closes the file before the flag is lowered.
    bool isPlaying() const override {
        return playingFlag.load() && playbackFile().isOpen() && playbackFile().transport() != kTransportPause;
    }
    // A 16-bit stereo frame has 4 bytes: 1024 frames ask for 4096 bytes, and 2048 bytes copied
    // come back as 512 frames.
    int readFrames(int16_t* stereo, int frames) override { return playbackFile().readBytes(stereo, frames * 4) / 4; }
    void blockPlayed() override { postDialogPaint(playerHandle.load()); }
    void closeFile() override { playbackFile().close(); }

    std::atomic<bool> playingFlag{false};
};

PlayerSource& source() {
    static PlayerSource instance;
    return instance;
}

} // namespace

std::string& currentWaveFileName() {
    static std::string name;
    return name;
}

IqFileSource& wavePlayerSource() { return source(); }

FileDialogRequest wavePlayerFileRequest(const Dialog* owner) {
    FileDialogRequest request;
    request.ownerDialog = owner;
    request.title = "Select Kalvendor Wav File";
    request.filters = {{"kalvendor wav files", "*.wav"}, {"any file", "*.*"}};
    request.initialFolder = kWaveFolder;
    request.initialName = "*.wav";
    request.defaultExtension = "wav";
    return request;
}

WavePlayer::WavePlayer(MainWindowCommand sendToMain, OwnedNotices showNotices, Receiver& receiver,
                       ProgramOptions& options)
    : sendToMain_(std::move(sendToMain)), showNotices_(std::move(showNotices)), receiver_(receiver), options_(options) {}

void WavePlayer::takeOver(const RecordedSettings& r) {
    receiver_.setSampleRate(r.sampleRate);
    receiver_.setInputMode(r.inputMode);
    receiver_.setMode(r.mode);
    receiver_.setBandwidthHz(r.bandwidthHz);
    // The recorded band does not move; a frequency outside it is tuned as a saved one.
    if (!receiver_.setFixedBandTuning(r.tunedHz, r.centerHz).applied()) receiver_.setTuning(r.tunedHz, r.centerHz);
}

// Runs on closing even when no file was played, and overwrites whatever these values were changed
// to while the player was open.
void WavePlayer::handBack() {
    const ReceiverState& t = taken_;
    receiver_.setSampleRate(t.sampleRate);
    receiver_.setInputMode(t.inputMode);
    receiver_.setMode(t.mode);
    receiver_.setBandwidthHz(t.bandwidthHz);
    receiver_.setTuning(t.tuning.tunedHz, t.tuning.centerHz);
}

bool WavePlayer::onInitDialog() {
    setIcons(kPlayDialogIcon, kPlayDialogIcon);
    setText(kPlayerPath, currentWaveFileName());
    playing_.store(false);
    source().playingFlag.store(false);
    setFocus(kPlayerFile);
    // The live input keeps its sample delay; a file plays with the delay it needs (none:
    // recordings hold corrected I/Q), which the receive chain asks the source for.
    taken_ = receiver_.state();
    // The bar follows the play position and can be dragged to move it.
    enable(kPlayerPosition, true);
    setScrollRange(kPlayerPosition, 0, kBarRange);
    showStopped();
    return true;
}

void WavePlayer::onDestroy() {
    playing_.store(false);
    source().playingFlag.store(false);
    playerHandle.store(kNoDialog);
}

// The order matters: the recorded rate has to be in the receiver before the audio restarts on it,
// and the playing flag goes up after the restart, so the receive chain does not draw on the file
// before then. A refused file leaves the flag down and the receiver as it was.
void WavePlayer::startPlayback() {
    std::string reason;
    if (playbackFile().openRead(currentWaveFileName().c_str(), &reason)) {
        // Empty when the block is missing or unacceptable, or was already taken for this file;
        // playing the same file again after Stop therefore keeps what the listener has since
        // changed.
        if (const std::optional<RecordedSettings> recorded = playbackFile().takeRecordedSettings()) takeOver(*recorded);
        if (sendToMain_) sendToMain_(command::kRestartAudio);
        playing_.store(true);
        source().playingFlag.store(true);
        setScrollRange(kPlayerPosition, 0, kBarRange);
        setScrollPage(kPlayerPosition, 0);
        setScrollPos(kPlayerPosition, 0);
        setText(kPlayerStartTime, playbackFile().startTimeText());
        setText(kPlayerEndTime, playbackFile().endTimeText());
        setText(kPlayerDate, playbackFile().dateText());
    } else {
        // The files the player takes, then why this one is not one of them.
        const Notice refused{std::string(kWavAcceptedFilesText) + "\r\nThis file: " + reason, kInvalidFileCaption};
        if (showNotices_) showNotices_(*this, Outcome::failure(refused));
    }
    if (sendToMain_) sendToMain_(command::kSyncMenuMarks);
}

// Playback ends: the file is closed (a block being read finishes first) and the bar
// returns to the start.
void WavePlayer::endPlayback() {
    // Makes a second call harmless, as when the window is closed after Stop. Below, the flag is
    // lowered before the file is closed, so the capture thread stops asking for blocks first.
    if (!playing_.load()) return;
    setFocus(kPlayerPause);
    playing_.store(false);
    source().playingFlag.store(false);
    playbackFile().close();
    setScrollPos(kPlayerPosition, 0);
}

void WavePlayer::stopPlayback() {
    endPlayback();
    showStopped();
}

// Back and Forward stay enabled because, like Play, they open the file when none is open.
void WavePlayer::showStopped() {
    enable(kPlayerPause, false);
    enable(kPlayerStop, false);
    enable(kPlayerPlay, true);
    enable(kPlayerForward, true);
    enable(kPlayerBack, true);
}

// The button of the current state is disabled: in kTransportPause that is Pause, while Play, Back,
// Forward and Stop can be pressed.
void WavePlayer::showTransport(int32_t transport) {
    enable(kPlayerPlay, transport != kTransportPlay);
    enable(kPlayerBack, transport != kTransportSkipBack);
    enable(kPlayerForward, transport != kTransportSkipForward);
    enable(kPlayerPause, transport != kTransportPause);
    enable(kPlayerStop, true);
}

void WavePlayer::selectFile() {
    playbackFile().allowHeaderApply();
    if (const auto chosen = chooseFile(wavePlayerFileRequest(this))) {
        std::snprintf(options_.waveDirectory, sizeof options_.waveDirectory, "%s", kWaveFolder);
        currentWaveFileName() = *chosen;
        setText(kPlayerPath, *chosen);
        playbackFile().close();
    }
    // Reached after a cancelled choice too, so opening the file dialog ends playback either way.
    stopPlayback();
}

void WavePlayer::onCommand(int id, int) {
    WavFile& file = playbackFile();
    switch (id) {
    case kPlayerPlay:
        if (file.isOpen()) {
            file.setTransport(kTransportPlay);
            setFocus(kPlayerPause);
        } else {
            startPlayback();
            // Set after the start as well, because the transport may still hold a skip or a pause
            // from earlier use.
            file.setTransport(kTransportPlay);
        }
        break;
    case kPlayerBack:
        if (!file.isOpen()) startPlayback();
        file.setTransport(kTransportSkipBack);
        break;
    case kPlayerForward:
        if (!file.isOpen()) startPlayback();
        file.setTransport(kTransportSkipForward);
        break;
    case kPlayerPause:
        if (playing_.load()) {
            setFocus(kPlayerPlay);
            file.setTransport(kTransportPause);
        }
        break;
    case kPlayerStop: stopPlayback(); return;
    case kPlayerFile: selectFile(); return;
    default: return;
    }
    // After a refused file nothing is open and the buttons keep their stopped look. Stop and File
    // return earlier because stopPlayback has already set the buttons.
    if (file.isOpen()) showTransport(file.transport());
}

void WavePlayer::onScroll(int id, int code, int position) {
    if (id != kPlayerPosition) return;
    WavFile& file = playbackFile();
    const int64_t now = file.position(), size = file.size(), tenth = size / 10;
    int64_t target = now;
    switch (code) {
    case SB_LINELEFT:
    case SB_PAGELEFT: target = now - tenth; break;
    case SB_LINERIGHT:
    case SB_PAGERIGHT: target = std::min(now + tenth, size); break;
    case SB_THUMBPOSITION:
        hold_ = kDragHold;
        setScrollPos(kPlayerPosition, position);
        // Computed in 64 bits, as a size near 4 GB times 1000 does not fit in 32. With 1000000
        // bytes, bar position 250 gives byte 250000, which seek rounds down to 245760.
        target = size * position / kBarRange;
        break;
    // While the thumb is dragged the file plays on; the seek comes with SB_THUMBPOSITION. Renewing
    // the hold keeps onPaint from pulling the bar away meanwhile.
    case SB_THUMBTRACK: hold_ = kDragHold; return;
    case SB_LEFT: target = 0; break;
    case SB_RIGHT: target = size; break;
    default: return;
    }
    // A step left near the start gives a negative target, which would become a huge offset in the
    // unsigned cast without the clamp.
    file.seek(uint32_t(std::clamp<int64_t>(target, 0, size)));
}

// After every block played: the bar and the wall-clock time follow the position, except
// for a few paints after the user moved the bar.
void WavePlayer::onPaint() {
    WavFile& file = playbackFile();
    if (!file.isOpen()) return;
    if (hold_ > 0) {
        --hold_;
        return;
    }
    // For 4000000 bytes one bar step is 4000 bytes, so position 1000000 shows as 250. Below 1000
    // bytes the step is 0, and the bar stays at the start instead of dividing by zero.
    const uint32_t perMille = file.size() / kBarRange;
    setScrollPos(kPlayerPosition, perMille > 0 ? int(file.position() / perMille) : 0);
    setText(kPlayerClock, file.clockText());
}

void WavePlayer::onClose() {
    endPlayback();
    showStopped();
    // Has to come before the restart command, so that the audio starts again on the rate the live
    // input had.
    handBack();
    if (sendToMain_) {
        sendToMain_(command::kRestartAudio);
        sendToMain_(command::kSyncMenuMarks);
    }
    playbackFile().close();
    destroy();
}

void WavePlayer::closeForShutdown() {
    endPlayback();
    handBack();
    playbackFile().close();
    destroy();
}

WavePlayer* wavePlayer() { return openDialog && openDialog->exists() ? openDialog.get() : nullptr; }

Outcome openPlayer(MainWindowCommand sendToMain, OwnedNotices showNotices, Receiver& receiver,
                   ProgramOptions& options) {
    if (WavePlayer* player = wavePlayer()) {
        player->bringToFront();
        return {};
    }
    openDialog = std::make_unique<WavePlayer>(std::move(sendToMain), std::move(showNotices), receiver, options);
    if (!openDialog->create(kPlayDialog, nullptr)) {
        openDialog.reset();
        return Outcome::failure(dialogCreationNotice(errno));
    }
    // Until this point paints are posted to kNoDialog; onDestroy puts that value back when the
    // window goes.
    playerHandle.store(openDialog->handle());
    openDialog->show(SW_SHOWNORMAL);
    openDialog->bringToFront();
    return {};
}

void closePlayer() {
    if (WavePlayer* player = wavePlayer()) player->closeForShutdown();
    openDialog.reset();
}

} // namespace kv
