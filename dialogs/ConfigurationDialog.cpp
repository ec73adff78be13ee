#include "dialogs/ConfigurationDialog.h"

#include "audio/DeviceNames.h"
#include "audio/threads/AudioIn.h"
#include "link/ComPort.h"
#include "link/USBlink.h"
#include "panel/FrontPanel.h"
#include "platform/gui/Application.h"
#include "platform/gui/Window.h"
#include "platform/sound/SoundDevices.h"
#include "resources/dialogs/Config.h"
#include "resources/Commands.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <memory>
#include <string>

namespace kv {

namespace {

constexpr int kRepeatTimer = 1;
constexpr int kRepeatPeriodMs = 200;

// Port values of "ANT1/2 selection" besides the COM port numbers 1..8.
constexpr int kReceiverSwitchesPort = 101;  // "KVQ": the receiver switches through its link
constexpr int kNoPort = -1;                 // "NONE"

// Gain and phase limits.
constexpr double kGainMin = 0.5, kGainMax = 2.0;
constexpr double kPhaseRaiseLimit = 20.0;  // " > " keeps the phase within +-20 degrees
constexpr double kPhaseLowerLimit = 30.0;  // " < " within +-30 degrees
constexpr double kTrimLimitHz = 10000.0;

// Repeat steps while a button is held: each tick adds the base and grows by a fifth.
constexpr double kGainStepBase = 0.0001, kGainStepMax = 0.1;
constexpr double kPhaseStepBase = 0.001, kPhaseStepMax = 2.0;  // degrees

const char* const kOkActivateText = "   OK\nactivate";

std::string devicePrefix(int device) { return formatValue(" %02d - ", device + 1); }

double nextStep(double step, double base, double maximum) { return std::min((base + step) * 1.2, maximum); }

std::unique_ptr<ConfigurationDialog> openDialog;

} // namespace

// Formed in 64 bits and kept within 32, so that any centre the field accepts gives a
// frequency.
int32_t tunedForCenter(int32_t centerHz, int32_t inputMode, int32_t sampleRate, int32_t previous) {
    if (inputMode == 0) return centerHz;
    if (inputMode != 1 && inputMode != 2) return previous;
    const int64_t tuned = static_cast<int64_t>(centerHz) + sampleRate / 4;
    return static_cast<int32_t>(std::clamp<int64_t>(tuned, INT32_MIN, INT32_MAX));
}

bool tunedWithinBand(int32_t tunedHz, int32_t centerHz, int32_t inputMode, int32_t sampleRate) {
    const int64_t offset = static_cast<int64_t>(tunedHz) - centerHz, half = sampleRate / 2;
    switch (inputMode) {
    case 0: return offset >= -half && offset <= half;
    case 1: return offset >= 0 && offset <= half;
    case 2: return std::abs(offset - sampleRate / 4) <= 7000;
    default: return false;
    }
}

ConfigurationDialog::ConfigurationDialog(const Window* mainWindow, FrontPanel& panel, USBlink* link,
                                         ProgramOptions& options, SoundDeviceChoice& devices)
    : mainWindow_(mainWindow), panel_(panel), link_(link), options_(options), devices_(devices) {}

Receiver& ConfigurationDialog::receiver() const { return panel_.receiver; }

bool ConfigurationDialog::onInitDialog() {
    openToken_ = std::make_shared<bool>(true);
    ports_.emplace(*this, kConfigAntennaPort);
    rates_.emplace(*this, kConfigSampleRate);
    usbDevice_ = -1;
    gainStep_ = 0.0;
    phaseStep_ = 0.0;

    setIcons(kConfigIcon, kConfigIcon);
    setFocus(kConfigCenterFreq);
    const ReceiverState& r = receiver().state();  // its setters kept the delay and phase in range
    showValue(*this, kConfigCenterFreq, "%d", r.tuning.centerHz);
    centerAtOpen_ = r.tuning.centerHz;
    rateAtOpen_ = r.sampleRate;

    showValue(*this, kConfigSampleDelay, " %d", r.iqSampleDelay);
    showValue(*this, kConfigGain, " %1.4f", r.iqGain);
    showValue(*this, kConfigPhase, " %2.3f", r.iqPhaseDeg);
    check(kConfigAuxXY, r.auxIqXY);
    check(kConfigAuxTime, r.auxIqTime);
    check(kConfigTxMute, r.txMute);

    listAntennaPorts();
    devicesBefore_ = devices_;
    delayBefore_ = r.iqSampleDelay;
    listSoundDevices();
    delayShown_ = r.iqSampleDelay;
    listSampleRates();

    setTimer(kRepeatTimer, kRepeatPeriodMs);
    showTrimmer(r.referenceTrimHz);
    for (const char* level : {"0 low", "1 mean", "2 high"}) addString(kConfigOutputLevel, level);
    select(kConfigOutputLevel, r.outputLevel);
    return true;
}

// The antenna switch port is let go while the dialog is open (OK opens the chosen one), so
// that it can be probed with the others: a port is listed when it opens.
void ConfigurationDialog::listAntennaPorts() {
    releaseAntennaSwitchPort();
    for (int n = 1; n <= 8; ++n) {
        ComPort probe(n, 57600, 10000, 2048, 2048);
        if (probe.status() == ComPort::kOpen) ports_->add(formatValue("COM%d", n), n);
    }
    if (options_.receiverDetected) ports_->add("KVQ", kReceiverSwitchesPort);
    ports_->add("NONE", kNoPort);
    if (!ports_->selectValue(options_.antennaSwitchPort)) ports_->selectValue(kNoPort);
}

// Both directions list every device of the one device list, so that an entry's index is
// the device number in either direction.
void ConfigurationDialog::listSoundDevices() {
    refreshSoundDevices();  // a receiver plugged in since the last look is listed
    const int devices = soundDeviceCount();
    std::string lastPrefix;

    for (int i = 0; i < devices; ++i) {
        SoundDeviceCaps caps;
        soundDeviceCaps(i, SoundDirection::Input, caps);
        addString(kConfigSoundIn, devicePrefix(i) + caps.name);
        if (caps.name.find("Virtual Cable 1 In") != std::string::npos) options_.virtualCableIn = i;
    }
    select(kConfigSoundIn, devices_.soundInDevice);

    for (int i = 0; i < devices; ++i) {
        SoundDeviceCaps caps;
        soundDeviceCaps(i, SoundDirection::Output, caps);
        lastPrefix = devicePrefix(i);
        const std::string entry = lastPrefix + caps.name;
        addString(kConfigSoundOut1, entry);
        addString(kConfigSoundOut2, entry);
        if (caps.name.find("USB") != std::string::npos) {
            addString(kConfigUsbControl, entry);
            usbDevice_ = i;
            // The receiver's own device carries the link, not the demodulated audio.
            if (devices_.soundOutDevices[0] == i) devices_.soundOutDevices[0] = i == 0 ? 1 : 0;
        }
        if (caps.name.find("Virtual Cable 1 Out") != std::string::npos) options_.virtualCableOut = i;
    }
    select(kConfigSoundOut1, devices_.soundOutDevices[0]);
    select(kConfigSoundOut2, devices_.soundOutDevices[1]);
    // The devices shown are a choice made for this list of devices: the automatic choice
    // of the audio restart keeps them instead of picking afresh.
    devices_.waveInDeviceCount = devices;
    devices_.waveOutDeviceCount = devices;
    devices_.soundOutDevices[2] = usbDevice_;
    select(kConfigUsbControl, 0);

    if (usbDevice_ < 0) {
        addString(kConfigUsbControl, lastPrefix + "NO USB card driver");
        select(kConfigUsbControl, 0);
        enable(kConfigUsbControl, false);
    } else {
        // The receiver is also the I/Q source, and its samples need the one-sample delay.
        devices_.soundInDevice = usbDevice_;
        select(kConfigSoundIn, usbDevice_);
        receiver().setIqSampleDelay(1);
        showValue(*this, kConfigGain, "%f", receiver().state().iqGain);
        showValue(*this, kConfigSampleDelay, "%d", 1);
    }
}

void ConfigurationDialog::listSampleRates() {
    rates_->add("11025 Hz", 11025);
    rates_->add("22050 Hz", 22050);
    rates_->add("44100 Hz", 44100);
    rates_->add("48000 Hz", 48000);
    if (!rates_->selectValue(receiver().state().sampleRate)) select(kConfigSampleRate, 0);
    addString(kConfigSampleBits, "16 bit");
    select(kConfigSampleBits, 0);
}

void ConfigurationDialog::onDestroy() {
    openToken_.reset();  // answers still on their way find no dialog
    killTimer(kRepeatTimer);
    ports_.reset();
    rates_.reset();
    if (mainWindow_ != nullptr) kv::postCommand(mainWindow_->handle(), command::kRestartAudio);
}

void ConfigurationDialog::onCommand(int id, int code) {
    switch (id) {
    case kConfigCenterFreq:
    case kConfigAntennaPort:
    case kConfigSoundIn:
    case kConfigSoundOut1:
    case kConfigSampleDelay:
    case kConfigGain:
    case kConfigUsbControl:
    case kConfigSoundOut2:
    case kConfigSampleRate:
        // A confirmed choice takes effect with OK; the button says so.
        if (code == CBN_SELENDOK) setText(kConfigOk, kOkActivateText);
        break;
    case kConfigOk:
        applyFields();
        destroy();
        break;
    case kConfigCancel:
    case kDialogCancel:  // Escape
        cancel();
        break;
    case kConfigIqDefault:
        resetIqCorrection();
        break;
    case kConfigGainUp:
        stepGain(gainStep_);
        break;
    case kConfigGainDown:
        stepGain(-gainStep_);
        break;
    case kConfigPhaseUp:
        stepPhase(phaseStep_, kPhaseRaiseLimit);
        break;
    case kConfigPhaseDown:
        stepPhase(-phaseStep_, kPhaseLowerLimit);
        break;
    case kConfigAuxXY:
    case kConfigAuxTime:
        toggleAuxDisplay(id);
        break;
    case kConfigTxMute:
        toggleTxMute();
        break;
    case kConfigOutputLevel:
        receiver().setOutputLevel(selection(kConfigOutputLevel));
        break;
    case kConfigTrimUpdate:
        if (code == BN_CLICKED) storeTrimmer();
        break;
    case kConfigInfoRequest:
        requestReceiverInfo();
        break;
    default:
        break;
    }
}

void ConfigurationDialog::cancel() {
    if (!firstStart_) {
        devices_ = devicesBefore_;
        // The delay the receiver needs goes back too, unless the user set one since.
        if (receiver().state().iqSampleDelay == delayShown_) receiver().setIqSampleDelay(delayBefore_);
    } else {
        rememberDeviceNames(devices_);  // the devices shown are the ones chosen
    }
    destroy();
}

void ConfigurationDialog::applyFields() {
    int32_t center = receiver().state().tuning.centerHz;
    readInt(*this, kConfigCenterFreq, center);
    // Checking a setting keeps the frequency: only the first start, a new centre or rate,
    // or a frequency outside the band tunes to the centre of the field (for the new rate).
    const int32_t rate = rates_->selectedValue(11025), inputMode = receiver().state().inputMode;
    int32_t tuned = receiver().state().tuning.tunedHz;
    if (firstStart_ || center != centerAtOpen_ || rate != rateAtOpen_ || !tunedWithinBand(tuned, center, inputMode, rate))
        tuned = tunedForCenter(center, inputMode, rate, tuned);
    receiver().setTuning(tuned, center);
    panel_.applySavedTuning();  // re-tunes the receiver, forced

    int32_t delay = receiver().state().iqSampleDelay;
    readInt(*this, kConfigSampleDelay, delay);
    delay = std::clamp(delay, -1, 1);
    receiver().setIqSampleDelay(delay);
    showValue(*this, kConfigSampleDelay, "%d", delay);

    float gain = static_cast<float>(receiver().state().iqGain);
    readFloat(*this, kConfigGain, gain);
    const double clampedGain = std::clamp(static_cast<double>(gain), kGainMin, kGainMax);
    receiver().setIqGain(clampedGain);
    showValue(*this, kConfigGain, "%f", clampedGain);

    options_.antennaSwitchPort = ports_->selectedValue(kNoPort);
    devices_.soundInDevice = selection(kConfigSoundIn);
    devices_.soundOutDevices[0] = selection(kConfigSoundOut1);
    devices_.soundOutDevices[1] = selection(kConfigSoundOut2);
    devices_.soundOutDevices[2] = usbDevice_;
    receiver().setSampleRate(rates_->selectedValue(11025));
    rememberDeviceNames(devices_);
    // COM1..COM8 are opened for the switch; "KVQ" and "NONE" leave the program without port.
    openAntennaSwitchPort(options_.antennaSwitchPort);

    storeTrimmer();
    receiver().setOutputLevel(selection(kConfigOutputLevel));
}

void ConfigurationDialog::resetIqCorrection() {
    receiver().setIqGain(1.0);
    receiver().setIqPhaseDeg(0.0);
    receiver().setIqSampleDelay(1);
    setText(kConfigGain, "1.0000");
    setText(kConfigPhase, "0.000");
    setText(kConfigSampleDelay, "1");
}

void ConfigurationDialog::stepGain(double step) {
    float gain = static_cast<float>(receiver().state().iqGain);
    readFloat(*this, kConfigGain, gain);
    const double next = std::clamp(gain + step, kGainMin, kGainMax);
    receiver().setIqGain(next);
    showValue(*this, kConfigGain, "%1.4f", next);
    readSampleDelay();
}

// " > " and " < " keep the phase within different limits: +-20 degrees while raising,
// +-30 while lowering.
void ConfigurationDialog::stepPhase(double step, double limit) {
    float phase = static_cast<float>(receiver().state().iqPhaseDeg);
    readFloat(*this, kConfigPhase, phase);
    const double next = std::clamp(phase + step, -limit, limit);
    receiver().setIqPhaseDeg(next);
    showValue(*this, kConfigPhase, "%2.3f", next);
    readSampleDelay();
}

void ConfigurationDialog::readSampleDelay() {
    int32_t delay = receiver().state().iqSampleDelay;
    if (readInt(*this, kConfigSampleDelay, delay)) receiver().setIqSampleDelay(delay);  // -1 .. 1, else kept
}

// At most one of the two auxiliary I/Q displays is on: clicking the one that is on turns it
// off, clicking the other switches over.
void ConfigurationDialog::toggleAuxDisplay(int clicked) {
    const ReceiverState& r = receiver().state();
    const bool xy = clicked == kConfigAuxXY ? !r.auxIqXY : false;
    const bool time = clicked == kConfigAuxTime ? !r.auxIqTime : false;
    receiver().setAuxIqXY(xy);
    receiver().setAuxIqTime(time);
    check(kConfigAuxXY, xy);
    check(kConfigAuxTime, time);
    if (mainWindow_ != nullptr) kv::postCommand(mainWindow_->handle(), command::kSyncMenuMarks);
}

void ConfigurationDialog::toggleTxMute() {
    const bool mute = receiver().setTxMute(!receiver().state().txMute).value;
    check(kConfigTxMute, mute);
}

// The new correction takes effect with the next tuning.
void ConfigurationDialog::storeTrimmer() {
    float trim = static_cast<float>(receiver().state().referenceTrimHz);
    readFloat(*this, kConfigTrimmer, trim);
    const double hz = std::clamp(static_cast<double>(trim), -kTrimLimitHz, kTrimLimitHz);
    receiver().setReferenceTrimHz(hz);
    showTrimmer(hz);
}

void ConfigurationDialog::showTrimmer(double hz) { showValue(*this, kConfigTrimmer, hz >= 0 ? "+%f" : "%f", hz); }

// The receiver is asked off the GUI thread; its answer (within 2 s) is shown when it comes,
// by the dialog that asked if it is still open.
void ConfigurationDialog::requestReceiverInfo() {
    setText(kConfigInfoText, "INFO request");
    if (link_ == nullptr) {
        showReceiverInfo(false, {});
        return;
    }
    link_->requestInfoLater([this, weak = std::weak_ptr<bool>(openToken_)](bool answered, const ReplyData& reply) {
        postToGuiThread([this, weak, answered, reply] {
            if (weak.lock()) showReceiverInfo(answered, reply);
        });
    });
}

void ConfigurationDialog::showReceiverInfo(bool answered, const ReplyData& reply) {
    if (!answered) {
        setText(kConfigInfoText, "ATM info failed");
        return;
    }
    std::string hex;
    for (int i = 0; i < 16; ++i) hex += formatValue("%02X", static_cast<int>(reply[i]));
    setText(kConfigInfoText, hex);
}

void ConfigurationDialog::onTimer(int id) {
    if (id != kRepeatTimer) return;
    // The dialog stays the active window while a button repeats, never above its own open
    // list of entries, and otherwise leaves the keyboard to whichever window has it.
    if (repeatHeldButtons() && !isListOpen()) bringToFront();
    setTimer(kRepeatTimer, kRepeatPeriodMs);
}

bool ConfigurationDialog::repeatHeldButtons() {
    const bool held = isHeldDown(kConfigGainUp) || isHeldDown(kConfigGainDown) || isHeldDown(kConfigPhaseUp) ||
                      isHeldDown(kConfigPhaseDown);
    if (isHeldDown(kConfigGainUp)) {
        stepGain(gainStep_);
        gainStep_ = nextStep(gainStep_, kGainStepBase, kGainStepMax);
    } else if (isHeldDown(kConfigGainDown)) {
        stepGain(-gainStep_);
        gainStep_ = nextStep(gainStep_, kGainStepBase, kGainStepMax);
    } else {
        gainStep_ = 0.0;
    }
    if (isHeldDown(kConfigPhaseUp)) {
        stepPhase(phaseStep_, kPhaseRaiseLimit);
        phaseStep_ = nextStep(phaseStep_, kPhaseStepBase, kPhaseStepMax);
    } else if (isHeldDown(kConfigPhaseDown)) {
        stepPhase(-phaseStep_, kPhaseLowerLimit);
        phaseStep_ = nextStep(phaseStep_, kPhaseStepBase, kPhaseStepMax);
    } else {
        phaseStep_ = 0.0;
    }
    return held;
}

ConfigurationDialog* openConfiguration(GuiApplication* /*instance*/, const DialogTemplate& dialogTemplate,
                                       const Window* mainWindow, FrontPanel& panel, USBlink* link,
                                       ProgramOptions& options, SoundDeviceChoice& devices) {
    if (openDialog && !openDialog->exists()) openDialog.reset();
    if (!openDialog) {
        auto dialog = std::make_unique<ConfigurationDialog>(mainWindow, panel, link, options, devices);
        if (!dialog->create(dialogTemplate, nullptr)) return nullptr;
        openDialog = std::move(dialog);
    }
    openDialog->bringToFront();
    return openDialog.get();
}

ConfigurationDialog* configurationDialog() {
    return openDialog && openDialog->exists() ? openDialog.get() : nullptr;
}

void closeConfiguration() { openDialog.reset(); }

ConfigurationDialog* configureAtFirstStart(GuiApplication* instance, const Window* mainWindow,
                                           FrontPanel& panel, USBlink* link, AudioIn& audioIn,
                                           ProgramOptions& options, SoundDeviceChoice& devices,
                                           const std::function<void()>& saveNow) {
    if (options.configureAtStart != 1) return nullptr;
    options.configureAtStart = 0;
    if (saveNow) saveNow();
    audioIn.DisableProcessing();
    ConfigurationDialog* dialog = openConfiguration(instance, kConfigDialog, mainWindow, panel, link, options, devices);
    if (dialog != nullptr) {
        dialog->markFirstStart();
        dialog->bringToFront();
    }
    return dialog;
}

} // namespace kv
