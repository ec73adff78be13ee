#include "app/MainController.h"
#include "app/WinMain.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <chrono>
#include <thread>

#include "app/MemoryMenus.h"
#include "app/MenuCommands.h"
#include "app/RemoteRig.h"
#include "app/WebReceiver.h"
#include "web/WebServer.h"
#include "audio/DeviceLoss.h"
#include "audio/DeviceNames.h"
#include "audio/threads/Volume.h"
#include "dialogs/ConfigurationDialog.h"
#include "dialogs/FrequencyEntry.h"
#include "dialogs/SystemInformation.h"
#include "dsp/Modes.h"
#include "link/ComPort.h"
#include "panel/LiveFrame.h"
#include "app/ProgramRecord.h"
#include "app/ReceiverRecord.h"
#include "panel/StatusText.h"
#include "panel/render/PanelDrawing.h"
#include "platform/core/WinException.h"
#include "platform/gui/Application.h"
#include "platform/gui/MessageBox.h"
#include "platform/gui/ShowNotices.h"
#include "platform/gui/VirtualKeys.h"
#include "platform/sound/SoundDevices.h"
#include "receiver/ModeDefaults.h"
#include "receiver/TuningSteps.h"
#include "recording/RecorderPorts.h"
#include "recording/WavFile.h"
#include "recording/WavePlayer.h"
#include "remote/ListenAddress.h"
#include "resources/Commands.h"
#include "resources/dialogs/InputFreq.h"
#include "settings/ExtraSettings.h"
#include "platform/core/RelaxedAccess.h"
#include "settings/SettingsRecord.h"
#include "settings/TraceFile.h"

namespace kv {

MainController* controller = nullptr;

namespace {

static_assert(command::kTuningStepLast - command::kTuningStepFirst + 1 == kTuningStepCount);

// The receiver has not answered: the user may go on without it or close.
constexpr char kLinkNoticeText[] = "Q210 not found, verify USB connection \r\nContinue ?";
constexpr char kLinkNoticeCaption[] = "Warning ";

bool anyInputDevice() {
    for (int d = 0; d < soundDeviceCount(); ++d) {
        SoundDeviceCaps caps;
        if (soundDeviceCaps(d, SoundDirection::Input, caps) == kSoundOk && caps.channels > 0) return true;
    }
    return false;
}

// Step 1 of the start-up, before the panel reads the step index for its label.
MenuRadioGroup stepGroupFor(Menu* menu) {
    MenuRadioGroup group;
    int commands[kTuningStepCount];
    for (int i = 0; i < kTuningStepCount; ++i) commands[i] = command::kTuningStepFirst + i;
    group.fill(menu, commands);
    return group;
}

} // namespace

LinkControls linkControlsOf(const ReceiverState& s) { return {s.attenuator, s.ifGain, s.antenna}; }

RecordedSettings recordedSettingsOf(const ReceiverState& s) {
    return {s.sampleRate, s.inputMode, s.mode, s.bandwidthHz, s.tuning.centerHz, s.tuning.tunedHz};
}

ModeBandwidth bandwidthForMode(int mode) {
    const int32_t hz = modeBandwidthHz(mode);
    return {hz, bandwidthCommandFor(hz)};
}

const char* windowTitleFor(bool receiverAnswered) {
    return receiverAnswered ? "Kalvendor Q210" : "Kalvendor ";
}

MainController::MainController(Window& mainWindow, GuiApplication* instanceHandle)
    : options(programOptionsOf(settings)),
      mainPlace(mainWindowPlaceOf(settings)),
      devices(soundDeviceChoiceOf(settings)),
      auxState(auxWindowStateOf(settings)),
      refusedAtStart(loadReceiver(settings, ExtraValues{}, receiver)),
      stepGroup(stepGroupFor(mainWindow.menu())),
      linkTuning(link),
      panel(receiver, &mainWindow, &linkTuning, &audioOut, &audioIn),
      painter(panel),
      livePainter(panel, painter),
      alive(std::make_shared<bool>(true)),
      display([this, weak = std::weak_ptr<bool>(alive)] {
          postToGuiThread([this, weak] {
              if (weak.lock()) paintLiveFrame();
          });
      }),
      audioIn(&mainWindow, receiver.params(), &fifoA, &fifoB, &wavePlayerSource()),
      audioOut(&mainWindow, &panel, &fifoA, &fifoB),
      link(&mainWindow, [this] { audioIn.PostTuningReset(); }, receiver.state().sampleRate),
      linkBytes(link),
      auxWindows(mainWindow.menu(), auxState, 1, &mainWindow),
      instance(instanceHandle),
      window(mainWindow),
      interaction(panel, *this),
      listening(mainWindow, audioOut, receiver) {
    for (const std::string& rule : refusedAtStart) std::fprintf(stderr, "Kalvendor.ini: %s\n", rule.c_str());
    // The step marks and index first: the panel's label was taken from the index, so the
    // label is refreshed once the index is known.
    markTuningStepFromSettings();
    panel.updateLabels();
    paramsConnection_ = receiver.connectParams([this](const ReceiverParams& params) {
        audioIn.publishParams(params);
        audioOut.publishParams(params);
    });
    receiverObserver_ = receiver.observe([this](uint32_t changes) { onReceiverChange(changes); });
    link.setHardware(linkHardwareOf(settings));
    panel.levelScale = levelScaleOf(settings);
    panel.devices = &devices;
    link.setControls(linkControlsOf(receiver.state()));
    giveRecordingsTheReceiver();
    audioOut.setOutput(receiver.state().outputSelect, receiver.state().volume);
    audioIn.setLink(&linkBytes);
    audioIn.setIqRecorder(&iqRecorderSink());
    audioOut.setOutputRecorder(&outputRecorderSink());
    audioIn.setDisplaySink(&display);
    audioIn.setFeedSink(&auxWindows.feeds());
    auxWindows.setReceiver(&receiver);
    auxWindows.setOptions(&options);
    try {
        startUp();
    } catch (...) {
        // The auxiliary windows' mailbox goes before the capture thread stops.
        audioIn.setFeedSink(nullptr);
        window.killTimer(kControllerTimerId);
        if (kv::mainWindow == &window) kv::mainWindow = nullptr;
        throw;
    }
}

void MainController::startUp() {
    Menu* menu = window.menu();

    inputGroup.fill(menu, {command::kIqStereo, command::kUsbRx, command::kReal});
    markInputMode();
    int bandwidths[command::kBandwidthLast - command::kBandwidthFirst + 1];
    for (int i = 0; i < static_cast<int>(std::size(bandwidths)); ++i) bandwidths[i] = command::kBandwidthFirst + i;
    bandwidthGroup.fill(menu, bandwidths);
    markBandwidth();
    soundGroup.fill(menu, {command::kSoundIn, command::kSoundOut});
    antennaGroup.fill(menu, {command::kAntenna1, command::kAntennaSpare1, command::kAntenna2, command::kAntennaSpare2});
    nbGroup.fill(menu, {command::kNoiseBlankerOn, command::kNoiseBlankerOff});
    markNoiseBlanker();
    agcGroup.fill(menu, {command::kAgcNormal, command::kAgcFast, command::kAgcSlow, command::kAgcOff});
    markAgc();
    listening.start();
    int numbers[command::kMemoryChannels];
    readMemGroup.selectItem = command::kReadMemoryFile;
    for (int i = 0; i < command::kMemoryChannels; ++i) numbers[i] = command::kReadMemoryFirst + i;
    readMemGroup.items.fill(menu, numbers);
    writeMemGroup.selectItem = command::kWriteMemoryFile;
    for (int i = 0; i < command::kMemoryChannels; ++i) numbers[i] = command::kWriteMemoryFirst + i;
    writeMemGroup.items.fill(menu, numbers);
    readMemGroup.items.uncheckAll();
    writeMemGroup.items.uncheckAll();

    configDialog = kNoWindow;
    sysInfoDialog = kNoWindow;
    timer = {nullptr, -1};
    repeatTicks = 0;
    linkNotice = 0;

    trace(" cr0\n");
    kv::mainWindow = &window;

    // The devices of the configuration by their names, where the list has them now (a
    // shorter or reordered list would otherwise open other devices).
    const Outcome devicesByName = chooseDevicesByName(devices);

    // First start: the configuration dialog is due once (the flag is saved at once, so a
    // crash during this run does not bring it back); processing waits for its choices.
    if (ConfigurationDialog* dialog =
            configureAtFirstStart(instance, &window, panel, &link, audioIn, options, devices, [this] {
                storeStateInRecord();
                saveSettings();
            }))
        configDialog = dialog->handle();
    // A start-up that fails from here on must not leave that dialog open on a panel that
    // goes with this controller.
    struct CloseConfigurationUnlessStarted {
        bool started = false;
        ~CloseConfigurationUnlessStarted() {
            if (!started) closeConfiguration();
        }
    } configurationGuard;

    if (!anyInputDevice()) throw WinException{errno, "No sound card installed !"};

    window.setTimer(kControllerTimerId, kControllerTimerPeriodMs);
    timer = {&window, kControllerTimerId};
    report(devicesByName);

    SoundDeviceCaps caps;
    if (soundDeviceCaps(0, SoundDirection::Input, caps) != kSoundOk)
        throw WinException{errno, "Cannot determine sound card capabilities !"};

    applyLatencySetting();
    report(audioOut.Start(devices));
    receiver.setVolume(getVolume(audioOut));
    report(audioIn.Start(devices));

    if (panel.linkDeviceConfigured()) {
        if (!link.startLink(devices)) {
            linkNotice = 1;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            link.sendStart();
        }
    }

    panel.DesignFilterMask();
    panel.applySavedTuning();
    paintPanel();

    window.setTitle("Kalvendor");
    receiver.setReferenceSource(0);

    // The receiver is asked off the GUI thread; its answer (within 2 s) names the window.
    link.requestInfoLater([this, weak = std::weak_ptr<bool>(alive)](bool answered, const ReplyData&) {
        postToGuiThread([this, weak, answered] {
            if (weak.lock()) applyReceiverAnswer(answered);
        });
    });

    trace(" cr1\n");

    // The auxiliary windows of the last run (level trace, waterfall, output waterfall).
    auxWindows.reopenFromSettings([this](const Outcome& outcome) { report(outcome); });

    refreshMemoryMenus(window.menu());

    setVolume(receiver.state().volume);
    digitHeld = 0;
    startRemoteControl();
    webServer = startWebReceiver(audioIn, webNotice, [this, weak = std::weak_ptr<bool>(alive)](const web::Command& change) {
        postToGuiThread([this, weak, change] {
            if (weak.lock()) applyWebOperatorChange(change);
        });
    });
    configurationGuard.started = true;
}

// The "latency" key: how much audio the output may hold ahead of the speaker (ms).
void MainController::applyReceiverAnswer(bool answered) {
    receiverAnswerIn = true;
    window.setTitle(windowTitleFor(answered));
    if (answered) receiver.setIqSampleDelay(1);
    options.receiverDetected = answered ? 1 : 0;
}

void MainController::applyWebOperatorChange(const web::Command& change) {
    using Kind = web::Command::Kind;
    switch (change.kind) {
    case Kind::Centre: receiver.centreOn(change.hz); break;
    case Kind::Antenna: interaction.chooseAntenna(change.value); break;
    case Kind::Attenuator: interaction.chooseAttenuator(change.value); break;
    case Kind::IfGain: interaction.chooseIfGain(change.value); break;
    default: return;  // a listener's own change never comes here
    }
    paintPanel();
    publishRigState();
}

void MainController::applyLatencySetting() {
    std::vector<std::string> problems;
    audioOut.setLatency(static_cast<int>(extraSettings.getInt("latency", kDefaultOutputLatencyMs,
                                                              kMinOutputLatencyMs, kMaxOutputLatencyMs, problems)));
    reportExtraSettingsProblems(problems);
}

// On standard error, what each stage of the audio path held while the program ran: the
// capture ring and device, the output queue, the playback buffers and device, and the
// gaps (bench/latency.sh asks for it with KALVENDOR_LATENCY_REPORT).
void MainController::reportLatency() {
    const AudioOut::Figures out = audioOut.figures();
    const double rate = std::max(receiver.state().sampleRate, 1);
    const double blockMs = 1000.0 * AudioOut::kFramesPerBuffer / rate;
    const RecorderM16* capture = audioIn.captureSet();
    const double captureDeviceMs =
        capture != nullptr && capture->stream() != nullptr ? 1000.0 * capture->stream()->deviceLatencySeconds() : 0.0;
    const long long captureXruns =
        capture != nullptr && capture->stream() != nullptr ? capture->stream()->deviceXruns() : 0;
    std::fprintf(stderr,
                 "latency: capture ring %.1f ms (one block) + capture device %.1f ms; output queue: a block "
                 "taken from %d values, %.1f ms left waiting after a take (mean); playback: the first block %.1f ms "
                 "after it came, then each in %d buffers x %.1f ms (a block came with %.1f ms at least still to play); "
                 "playback device %.1f ms\n",
                 blockMs, captureDeviceMs, out.depth.fillTarget, 1000.0 * out.queuedAfterTake / rate,
                 out.depth.leadMicros / 1000.0, out.depth.queuedBuffers, blockMs,
                 1000.0 * static_cast<double>(out.leastAhead) / rate, 1000.0 * out.deviceSeconds);
    std::fprintf(stderr,
                 "latency: %lld buffers played, %lld underruns, %lld blocks discarded, %lld frames of device "
                 "silence, %lld playback and %lld capture device xruns\n",
                 static_cast<long long>(out.buffers), static_cast<long long>(out.underruns),
                 static_cast<long long>(out.discarded), static_cast<long long>(out.deviceSilence),
                 static_cast<long long>(out.deviceXruns), static_cast<long long>(captureXruns));
}

void MainController::startRemoteControl() {
    if (!remoteOptions.enabled) return;
    // The port: the command line's, else the one kept in the extra settings (written there on
    // first use, so that it can be changed in the file), else the protocol's usual 4532. The
    // number of clients served at once is kept there the same way.
    std::vector<std::string> problems;
    int port = remoteOptions.port;
    if (!remoteOptions.portGiven) {
        port = static_cast<int>(extraSettings.getInt("remote.port", port, 1, 65535, problems));
        if (!extraSettings.contains("remote.port")) extraSettings.setInt("remote.port", port);
    }
    const int clients = static_cast<int>(extraSettings.getInt(
        "remote.clients", RigctlServer::kDefaultMaxClients, 1, RigctlServer::kMaxMaxClients, problems));
    if (!extraSettings.contains("remote.clients")) extraSettings.setInt("remote.clients", clients);
    for (const std::string& problem : problems) std::fprintf(stderr, "Kalvendor-extra.ini: %s\n", problem.c_str());

    remoteRig = std::make_unique<RemoteRig>(*this);
    publishRigState();
    remoteServer = std::make_unique<RigctlServer>(*remoteRig, clients);
    std::string error;
    if (!remoteServer->start(remoteOptions.bindAddress, port, error)) {
        remoteServer.reset();
        remoteRig.reset();
        // Said at once on the terminal; the box waits for the first timer tick, when the main
        // window is on the screen.
        std::fprintf(stderr, "Kalvendor: %s\n", error.c_str());
        remoteNotice = error;
        return;
    }
    if (!isLoopbackAddress(remoteOptions.bindAddress))
        std::fprintf(stderr, "Kalvendor: %s.\n", beyondLoopbackWarning(remoteOptions.bindAddress, remoteServer->port()).c_str());
}

void MainController::report(const Outcome& outcome) {
    if (!outcome.status().empty()) {
        statusText.set(outcome.status());
        repaintNow();
    }
    showNotices(&window, outcome);
}

void MainController::publishRigState() {
    if (!remoteRig) return;
    RigState state = rigStateOf(receiver.state(), sMeterLevel);
    state.paramsGeneration = receiver.params().generation;
    state.strengthGeneration = sMeterGeneration;
    // Without new levels (no capture running) a client that asks is not kept waiting.
    state.levelsArriving = std::chrono::steady_clock::now() - lastLevelAt < std::chrono::seconds(1);
    remoteRig->publish(state);
}

MainController::~MainController() {
    // 0. No more remote requests: the server stops before anything it reaches goes; the
    // capture stops feeding the web listeners.
    stopWebReceiver(audioIn, webServer);
    remoteServer.reset();
    remoteRig.reset();
    // The player goes first after it: its settings snapshot returns (the played file's
    // settings are not saved), and the placement and open windows noted below are kept.
    closePlayer();
    // Nothing more follows the receiver: it outlives the members its observers reach. Its
    // state goes into the record that is saved after the window, with the rest (below).
    receiver.forget(receiverObserver_);
    receiver.forget(paramsConnection_);
    // 1. The placement: a maximized window keeps the rectangle it will be restored to.
    mainPlace.maximized = window.isMaximized() ? 1 : 0;
    onSize();
    // 2. The playback file.
    playbackFile().close();
    // 3.-4. The auxiliary windows note whether they were open and close, the oscilloscope
    // with them; then the recorders, each file closed complete before its dialog goes.
    auxWindows.shutdown();
    iqRecorder().teardown();
    outputRecorder().teardown();
    if (std::getenv("KALVENDOR_LATENCY_REPORT") != nullptr) reportLatency();
    // 5. The threads, in this order.
    audioIn.Kill();
    link.Kill();
    audioOut.Kill();
    // 6.-8.
    postQuitMessage(0);
    releaseAntennaSwitchPort();
    trace(" cr4\n");
    // 9. The modeless dialogs.
    closeFrequencyEntry();
    closeSystemInformation();
    closeConfiguration();
    window.killTimer(kControllerTimerId);
    // Everything noted above goes into the record.
    storeStateInRecord();
    // 10.-11. The members go in reverse order of construction.
}

// ---------------------------------------------------------------- painting

void MainController::paintPanel() { painter.paintPanel(); }

void MainController::paintLiveFrame() {
    if (!display.take()) return;
    const uint32_t outputShown = displayPainted.output;
    paintDisplayFrame(panel, display.latest(), displayPainted);
    // The level of a new output part only: a slot of the mailbox may hold an older one.
    if (displayPainted.output == outputShown) return;
    sMeterLevel = render::sMeterLevelFor(display.latest().output.signalLevel, relaxedLoad(panel.ifGainRefDb));
    sMeterGeneration = display.latest().output.levelGeneration;
    lastLevelAt = std::chrono::steady_clock::now();
    publishRigState();  // a client may wait for a level measured after its set
}

void MainController::loadStateFromRecord() {
    const ReceiverState& s = receiver.state();
    const SettingsRecord record = settings;  // the record follows every setter
    for (const std::string& rule : loadReceiver(record, ExtraValues{s.noiseReduction, s.noiseReductionStrength}, receiver))
        std::fprintf(stderr, "Kalvendor: %s\n", rule.c_str());
    link.setHardware(linkHardwareOf(record));  // a memory brings the control nibble and band value sent last
}

MainWindowPlace checkedSavedWindowPlace() {
    MainWindowPlace place = mainWindowPlaceOf(settings);
    checkMainWindowRect(place.rect);
    storeMainWindowPlace(place, settings);  // the controller built with the window starts from it
    return place;
}

MemoryRead readMemoryIntoRecord(const std::string& path) { return readMemoryFile(path, settings); }

void MainController::storeStateInRecord() const {
    ExtraValues kept;  // the noise reduction's values are written to the extra settings as they change
    storeReceiver(receiver, settings, kept);
    storeLinkHardware(link.hardware(), settings);
    storeProgramOptions(options, settings);
    storeMainWindowPlace(mainPlace, settings);
    storeLevelScale(panel.levelScale, settings);
    storeSoundDeviceChoice(devices, settings);
    storeAuxWindowState(auxState, settings);
}

void MainController::onReceiverChange(uint32_t changes) {
    if (changes & change::kBandwidth) markBandwidth();
    if (changes & change::kInputMode) markInputMode();
    if (changes & change::kAgc) markAgc();
    if (changes & change::kNoiseBlanker) markNoiseBlanker();
    if (changes & change::kTuningStep) markTuningStep(receiver.state().tuningStepIndex);
    if (changes & change::kNoiseReduction) listening.syncMarks();
    // The next frames carry them; the panel and the menus send when their control says.
    if (changes & (change::kAttenuator | change::kIfGain | change::kAntenna)) link.setControls(linkControlsOf(receiver.state()));
    if (changes & (change::kSampleRate | change::kInputMode | change::kMode | change::kBandwidth | change::kTuning))
        giveRecordingsTheReceiver();
    if (changes & (change::kOutputSelect | change::kVolume))
        audioOut.setOutput(receiver.state().outputSelect, receiver.state().volume);
}

void MainController::giveRecordingsTheReceiver() {
    const RecordedSettings now = recordedSettingsOf(receiver.state());
    iqRecordingFile().setReceiverSettings(now);
    outputRecordingFile().setReceiverSettings(now);
}

void MainController::repaintNow() { painter.repaintNow(); }

void MainController::keepSavedPlace(const Rect& saved, const Rect& placed) { fittedPlace_ = FittedPlace{saved, placed}; }

void MainController::onSize() {
    if (window.isMaximized()) return;
    Rect r = window.windowRect();
    if (fittedPlace_ && r == fittedPlace_->placed) r = fittedPlace_->saved;
    mainPlace.rect[0] = r.left;
    mainPlace.rect[1] = r.top;
    mainPlace.rect[2] = r.right;
    mainPlace.rect[3] = r.bottom;
}

void MainController::drawReadout() { panel.refreshReadout(); }

void MainController::drawDial() {
    painter.drawDial(panel.layout().dialRect, relaxedLoad(panel.filter.tunedHz) / 100.0);
}

void MainController::drawModeColumn(int column) {
    const int mode = receiver.state().mode;
    const PanelLayout layout = panel.layout();
    if (column == 1) painter.drawModeColumn(layout.modeColumn1, panel.modeNames, mode, 5);
    else painter.drawModeColumn(layout.modeColumn2, panel.modeNames + 5, mode - 5, 5);
}

void MainController::drawVolumeSlider() {
    painter.drawVolumeSlider(panel.layout().volumeRect, receiver.state().volume);
}

void MainController::drawAntennaIndicator() { painter.drawAntennaIndicator(); }

// ---------------------------------------------------------------- peers of the panel

void MainController::setVolume(double fraction) { kv::setVolume(audioOut, fraction); }

// The "F" button and the dial: the keypad opens with nothing typed.
void MainController::openFrequencyEntry() { kv::openFrequencyEntry(instance, kInputFreqDialog, &window, panel); }

void MainController::markTuningStep(int index) {
    if (index >= 0 && index < kTuningStepCount) stepGroup.mark(command::kTuningStepFirst + index);
}

void MainController::selectAntennaInput(int antenna) {
    if (!comPort) return;
    if (antenna == 0) comPort->selectInput1();
    else comPort->selectInput2();
}

void MainController::postTuningReset() { audioIn.PostTuningReset(); }

// ---------------------------------------------------------------- marks

void MainController::markTuningStepFromSettings() {
    // An unknown step keeps its value but shows as 10 Hz.
    const int index = tuningStepIndexOf(receiver.state().tuningStepHz);
    markTuningStep(index < 0 ? 0 : index);
}

void MainController::markInputMode() {
    static constexpr int kCommands[] = {command::kIqStereo, command::kReal, command::kUsbRx};  // by inputMode 0, 1, 2
    const int mode = receiver.state().inputMode;
    if (mode >= 0 && mode <= 2) inputGroup.mark(kCommands[mode]);
}

void MainController::markBandwidth() {
    const int command = bandwidthCommandFor(receiver.state().bandwidthHz);
    if (command != 0) bandwidthGroup.mark(command);
}

void MainController::markAgc() {
    switch (receiver.state().agcMode) {
    case 1: agcGroup.mark(command::kAgcFast); break;
    case 2: agcGroup.mark(command::kAgcSlow); break;
    case -1: agcGroup.mark(command::kAgcOff); break;
    default: agcGroup.mark(command::kAgcNormal); break;
    }
}

void MainController::markNoiseBlanker() {
    nbGroup.mark(receiver.state().noiseBlanker ? command::kNoiseBlankerOn : command::kNoiseBlankerOff);
}

void MainController::syncMenuMarks() {
    panel.applySavedTuning();
    panel.setModeDefaults();
    markBandwidth();
    markInputMode();
    markAgc();
    markNoiseBlanker();
    listening.syncMarks();
    markTuningStepFromSettings();
    repaintNow();
}

// ---------------------------------------------------------------- timer

void MainController::onTimer() {
    publishRigState();
    // A held read-out digit repeats on the seventh tick after the press (350 ms), then on
    // every fourth (200 ms).
    if (digitHeld) {
        if (++repeatTicks > 3) {
            interaction.stepDigitAt(unpackPoint(heldPoint));
            repeatTicks = 0;
        }
    } else {
        repeatTicks = -3;
    }
    showNotices(&window, takeDeviceLosses());
    listening.confirmPendingDestination();
    if (!remoteNotice.empty()) {
        const std::string text = std::move(remoteNotice);
        remoteNotice.clear();  // the box's own event loop runs this handler again
        messageBox(&window, text, "Remote control", MB_OK | MB_ICONWARNING);
    }
    if (!webNotice.empty()) {
        const std::string text = std::move(webNotice);
        webNotice.clear();
        messageBox(&window, text, "Web receiver", MB_OK | MB_ICONWARNING);
    }
    // The missing-receiver question follows the answer to the start's request, as it
    // always has.
    if (linkNotice == 1 && receiverAnswerIn) {
        linkNotice = 0;
        // The close is posted: it tears this controller down, which must not happen
        // inside its own handler.
        if (messageBox(&window, kLinkNoticeText, kLinkNoticeCaption, MB_YESNO) != IDYES)
            window.postCommand(command::kExit);
    }
}

// ---------------------------------------------------------------- mouse and keys

void MainController::onLeftPress(Point p) {
    heldPoint = packPoint(p);
    if (interaction.isInReadout(p)) digitHeld = 1;
    window.setCapture();
    interaction.clickAt(p);  // a mode button brings its bandwidth, marked as it changes
    paintPanel();
    if (interaction.takeOutputRestart()) report(audioOut.Restart(devices));
}

void MainController::onLeftDrag(Point p) {
    heldPoint = packPoint(p);
    if (window.hasCapture()) interaction.dragAt(p);
}

void MainController::onLeftRelease() {
    digitHeld = 0;
    if (window.hasCapture()) window.releaseCapture();
}

void MainController::onRightPress(Point p) {
    window.setCapture();
    interaction.rightPressAt(p);
}

void MainController::onRightDrag(Point p) {
    if (window.hasCapture()) interaction.rightDragAt(p);
}

void MainController::onWheel(int delta) {
    interaction.wheelAt(delta);
}

void MainController::onKey(int key) {
    // A digit key opens the keypad with that digit as its first character, so typing
    // "7255" on the panel enters 7255.
    char digit = 0;
    if (key >= VK_0 && key <= VK_9) digit = static_cast<char>('0' + (key - VK_0));
    if (key >= VK_NUMPAD0 && key <= VK_NUMPAD9) digit = static_cast<char>('0' + (key - VK_NUMPAD0));
    if (digit != 0) kv::openFrequencyEntry(instance, kInputFreqDialog, &window, panel, std::string_view(&digit, 1));
}

void MainController::onCommand(int command) {
    // E&xit destroys this controller inside the command.
    runMenuCommand(*this, command);
}

} // namespace kv
