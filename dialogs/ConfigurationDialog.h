#pragma once
// The configuration dialog "Kalvendor configuration": sound devices, sample rate, the port
// of the antenna switch, the I/Q sampling correction, the auxiliary I/Q display, the
// output level, TX mute and the receiver's reference trimmer, and the receiver's
// information block. Modeless and without owner. The I/Q correction buttons, the display
// and TX mute options, the output level, "Upd" and "atinfo" act at once; the other fields
// are stored by OK. However it closes, the dialog then asks the main window to restart the
// audio chain on the new devices and sample rate.

#include "audio/DeviceChoice.h"
#include "dialogs/controls.h"
#include "link/protocol/LinkQueues.h"
#include "platform/dialog/Dialog.h"
#include "settings/ProgramOptions.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace kv {

class AudioIn;
class FrontPanel;
class Receiver;
class GuiApplication;
class USBlink;
class Window;

// The tuned frequency OK sets for the centre frequency of the field, by input mode: the
// centre itself for I/Q stereo, a quarter of the sample rate above it for the real and
// USBrx inputs; `previous` for any other mode.
int32_t tunedForCenter(int32_t centerHz, int32_t inputMode, int32_t sampleRate, int32_t previous);

// True when `tunedHz` lies in the band received around `centerHz`: centre +- half the
// sample rate for I/Q stereo, centre .. centre + half the rate for the real input, within
// 7 kHz of a quarter rate above the centre for USBrx; false for any other mode.
bool tunedWithinBand(int32_t tunedHz, int32_t centerHz, int32_t inputMode, int32_t sampleRate);

class ConfigurationDialog final : public Dialog {
public:
    // `mainWindow` receives the restart-audio and sync-menu-marks commands (may be null); `link` answers "atinfo" (null:
    // the request always fails). `options` holds the switch port the dialog lists and OK
    // stores, whether the receiver answered, and the virtual cables it finds; `devices` the
    // sound devices it lists and chooses.
    ConfigurationDialog(const Window* mainWindow, FrontPanel& panel, USBlink* link, ProgramOptions& options,
                        SoundDeviceChoice& devices);
    ~ConfigurationDialog() override { destroy(); }

    // One tick of the 200 ms repeat timer: a held " + " / " - " moves the gain and a held
    // " > " / " < " the phase, each with a step that grows while the button stays down and
    // starts from 0 again once it is let go. True while one of the four is held.
    bool repeatHeldButtons();

    // What OK does before the dialog closes: reads, limits, stores and shows every field,
    // re-tunes the receiver and opens the chosen antenna switch port.
    void applyFields();

    // The number of the output device found with "USB" in its name, -1 when none.
    int32_t usbDevice() const { return usbDevice_; }

    // The first start's dialog: Cancel keeps the devices it shows (there is nothing
    // earlier to go back to), and OK tunes to the centre of the field. Any later one puts
    // back on Cancel the devices and sample delay that were in use before it opened, and
    // OK keeps the tuned frequency unless the centre or the sample rate changed or the
    // frequency lies outside the band.
    void markFirstStart() { firstStart_ = true; }

protected:
    bool onInitDialog() override;
    void onDestroy() override;
    void onClose() override { cancel(); }
    void onCommand(int id, int code) override;
    void onTimer(int id) override;

private:
    void listAntennaPorts();
    void listSoundDevices();
    void listSampleRates();

    void resetIqCorrection();
    void stepGain(double step);
    void stepPhase(double step, double limit);
    void readSampleDelay();
    void toggleAuxDisplay(int clicked);
    void toggleTxMute();
    void storeTrimmer();
    void requestReceiverInfo();
    void showReceiverInfo(bool answered, const ReplyData& reply);
    void showTrimmer(double hz);
    void cancel();

    // The device choice and sample delay before the dialog changed them, for a Cancel.
    SoundDeviceChoice devicesBefore_{};
    int32_t delayBefore_ = 0;
    int32_t delayShown_ = 0;  // the sample delay as the dialog set it
    int32_t centerAtOpen_ = 0;  // Hz, as the field showed it
    int32_t rateAtOpen_ = 0;    // Hz
    bool firstStart_ = false;

    // The panel's receiver: what the dialog changes besides the devices.
    Receiver& receiver() const;

    const Window* mainWindow_;
    FrontPanel& panel_;
    USBlink* link_;
    ProgramOptions& options_;
    SoundDeviceChoice& devices_;
    // Dialog state, from opening to closing.
    std::optional<ValueList> ports_;  // entries of "ANT1/2 selection" and their port numbers
    std::optional<ValueList> rates_;  // entries of "Sampling type" and their rates in Hz
    int32_t usbDevice_ = -1;
    double gainStep_ = 0.0;   // gain repeat step
    double phaseStep_ = 0.0;  // phase repeat step, degrees
    std::shared_ptr<bool> openToken_;  // from opening to closing: late answers see whether they may show
};

// Opens the configuration dialog from `dialogTemplate` (normally "Config"), or brings the
// open one to the front: one at a time. Returns it, or nullptr when it could not be created.
ConfigurationDialog* openConfiguration(GuiApplication* instance, const DialogTemplate& dialogTemplate,
                                       const Window* mainWindow, FrontPanel& panel, USBlink* link,
                                       ProgramOptions& options, SoundDeviceChoice& devices);
// The open configuration dialog, or nullptr while it is closed.
ConfigurationDialog* configurationDialog();
// Closes the dialog if it is open and frees it (the program's shutdown, before the GUI goes).
void closeConfiguration();

// The first start: when `options.configureAtStart` is 1 it is cleared and `saveNow` runs at
// once (the program saves its settings, so that a crash during this run does not ask
// again), the receive processing of `audioIn` is held
// off until the configuration is applied (the restart command enables it), and the dialog
// opens as the active window. Returns the dialog, or nullptr when it was not due.
ConfigurationDialog* configureAtFirstStart(GuiApplication* instance, const Window* mainWindow,
                                           FrontPanel& panel, USBlink* link, AudioIn& audioIn,
                                           ProgramOptions& options, SoundDeviceChoice& devices,
                                           const std::function<void()>& saveNow);

} // namespace kv
