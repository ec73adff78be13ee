#pragma once
// The main controller: the one object that owns the running receiver. It is built when the
// main window is created (its construction is the start-up sequence: sound card checks,
// the threads, hardware detection, the first paint) and destroyed when the window is
// destroyed (its teardown saves the placement, stops the threads and ends the message
// loop). The main window routes its messages here. GUI thread only.

#include <cstdint>
#include <chrono>
#include <memory>
#include <string>
#include <optional>
#include <vector>

#include "app/ListeningAids.h"
#include "app/ProgramRecord.h"
#include "platform/gui/MenuRadioGroup.h"
#include "audio/fifo_sample.h"
#include "audio/threads/AudioIn.h"
#include "audio/threads/AudioOut.h"
#include "displays/AuxWindowManager.h"
#include "dsp/receive/DisplayFrame.h"
#include "dsp/receive/ReceivePorts.h"
#include "dsp/receive/ReceiverParams.h"
#include "link/USBlink.h"
#include "panel/FrontPanel.h"
#include "panel/interaction/PanelHost.h"
#include "panel/interaction/PanelInteraction.h"
#include "panel/render/LivePainter.h"
#include "panel/render/PanelPainter.h"
#include "receiver/Receiver.h"
#include "settings/MemoryChannels.h"
#include "settings/ProgramOptions.h"
#include "recording/WavFile.h"
#include "platform/core/Outcome.h"
#include "platform/gui/Geometry.h"
#include "platform/gui/Window.h"
#include "remote/RigctlServer.h"

namespace kv {

class GuiApplication;
class RemoteRig;
namespace web {
class WebServer;
struct Command;
}

// A memory menu: its "&Select memory" item and its 20 numbered items.
struct MemoryMenuGroup {
    int selectItem = 0;
    MenuRadioGroup items;
};

// The timer of the main window: id -1 until it is started, then 1.
struct ControllerTimer {
    Window* window = nullptr;
    int id = -1;
};

inline constexpr int kControllerTimerId = 1;
inline constexpr int kControllerTimerPeriodMs = 50;

// The settings record is read and written only here, where the state it holds lives.
// The main window's saved place, checked against the screen (and kept so), before the
// window is made.
MainWindowPlace checkedSavedWindowPlace();
// The recall fields of the memory file at `path` into the record (a recall; the controller
// then loads the state from it).
MemoryRead readMemoryIntoRecord(const std::string& path);

class MainController final : public PanelHost {
public:
    // The start-up sequence. Throws WinException when there is no sound card or its
    // capabilities cannot be read; the members built so far are then torn down again.
    MainController(Window& mainWindow, GuiApplication* instanceHandle);
    // The shutdown sequence; posts the quit message.
    ~MainController() override;
    MainController(const MainController&) = delete;
    MainController& operator=(const MainController&) = delete;

    // --- Messages of the main window ---
    void paintPanel();
    // The live displays from the newest display frame (queued by the capture thread).
    void paintLiveFrame();
    // The settings record put through the receiver's setters and into the link's values (a
    // memory recall): the noise reduction, which the record does not hold, stays.
    void loadStateFromRecord();
    // The receiver's state, the link's values, the options, the devices and the windows'
    // places into the settings record (a memory store, before a recall, the shutdown).
    void storeStateInRecord() const;
    // The receiver's state for the remote-control server, when it runs.
    void publishRigState();
    // Shows what a device or thread reported: its boxes, and its status line on the panel.
    void report(const Outcome& outcome);
    void onSize();
    void onCommand(int command);  // the menu commands, see MenuCommands.h
    void onTimer();
    void onLeftPress(Point p);
    void onLeftDrag(Point p);
    void onLeftRelease();
    void onRightPress(Point p);
    void onRightDrag(Point p);
    void onWheel(int delta);
    void onKey(int virtualKey);

    // The saved place did not fit the screen and the window was placed at `placed` inside
    // it: while the window stands there, the record keeps `saved`; once the user moves or
    // resizes it, the record follows the window.
    void keepSavedPlace(const Rect& saved, const Rect& placed);

    // Brings every menu mark in line with the settings record, re-applies the saved tuning
    // and the mode defaults, and repaints the panel.
    void syncMenuMarks();

    // Marks by the settings (an unknown value leaves a group as it is, except the step
    // group, which then marks 10 Hz, and the AGC group, which then marks "&Normal").
    void markTuningStepFromSettings();
    void markInputMode();
    void markBandwidth();
    void markAgc();
    void markNoiseBlanker();

    // --- PanelHost: what the panel operations ask of the program ---
    void drawReadout() override;
    void drawDial() override;
    void drawModeColumn(int column) override;
    void drawVolumeSlider() override;
    void drawAntennaIndicator() override;
    void repaintNow() override;
    void setVolume(double fraction) override;
    void openFrequencyEntry() override;
    void markTuningStep(int index) override;
    void selectAntennaInput(int antenna) override;
    void postTuningReset() override;

    // --- Members, in construction order ---
    ProgramOptions options;            // the options and remembered values of no single window
    MainWindowPlace mainPlace;         // the main window's place, as it is saved
    SoundDeviceChoice devices;         // the sound devices the sets open
    AuxWindowState auxState;           // the Tools windows' places and choices
    Receiver receiver;                 // what the user changes; the chain's parameters
    std::vector<std::string> refusedAtStart;  // the saved values the receiver refused
    MenuRadioGroup stepGroup;          // the eleven TS step items
    LinkTuning<USBlink> linkTuning;    // the panel's view of `link`
    FrontPanel panel;
    PanelPainter painter;              // the panel's face; also its read-out painter
    LivePainter livePainter;           // the live displays, painted from the display frames
    std::shared_ptr<bool> alive;       // the queued frame notices see whether the controller still exists
    DisplayMailbox display;            // the capture thread's display frames
    DisplayFrameCursor displayPainted; // the parts of them painted last
    AudioIn audioIn;
    AudioOut audioOut;
    USBlink link;
    fifo_sample fifoA;                 // left channel of the demodulated output
    fifo_sample fifoB;                 // right channel
    PushReceivedPort<USBlink> linkBytes;  // receiver replies decoded by the capture thread
    AuxWindowManager auxWindows;       // the Tools windows and the feeds they are drawn from
    GuiApplication* instance;
    Window& window;
    MenuRadioGroup inputGroup;         // IQstereo, USBrx, Real
    MenuRadioGroup bandwidthGroup;     // the ten BWidth items
    MenuRadioGroup soundGroup;         // Sound In, Sound Out; never marked
    MenuRadioGroup antennaGroup;       // Input 1, spare, Input 2, spare; never marked
    MenuRadioGroup nbGroup;            // NB on, NB off
    MenuRadioGroup agcGroup;           // Normal, Fast, Slow, Off
    MemoryMenuGroup readMemGroup;      // "&Select memory"; "&1:" .. "20:"
    MemoryMenuGroup writeMemGroup;     // "&Select memory"; "M&1" .. "M20"
    WindowHandle configDialog = kNoWindow;
    WindowHandle sysInfoDialog = kNoWindow;
    ControllerTimer timer;
    int32_t repeatTicks = -3;          // auto-repeat of a held read-out digit; -3 while idle
    int32_t linkNotice = 0;            // 1: the missing-receiver question is due
    bool receiverAnswerIn = false;     // the start's information request has its answer (or none)
    std::string remoteNotice;          // why the rig-control server did not start, for a box at the next tick
    std::string webNotice;             // why the web receiver did not start, likewise
    uint8_t digitHeld = 0;             // the left button was pressed on the read-out, still down
    int32_t heldPoint = 0;             // packed client point of the press, follows the drag
    PanelInteraction interaction;
    ListeningAids listening;           // noise reduction and audio over UDP
    int32_t sMeterLevel = 0;           // the level the S-meter showed last, 0 .. 110
    uint32_t sMeterGeneration = 0;     // the receiver parameters' generation it was measured under
    std::chrono::steady_clock::time_point lastLevelAt;  // when the last new level came
    std::unique_ptr<web::WebServer> webServer;     // with --web: the web receiver
    std::unique_ptr<RemoteRig> remoteRig;          // with --remote: the receiver as the server sees it
    std::unique_ptr<RigctlServer> remoteServer;    // with --remote: the rig-control server

private:
    void startUp();
    // The receiver's answer to the start's information request (or its absence after 2 s):
    // the window title and whether a receiver was found.
    void applyReceiverAnswer(bool answered);
    // What the web receiver's operator changed of what everyone shares, as the panel
    // changes it.
    void applyWebOperatorChange(const web::Command& change);
    void applyLatencySetting();
    void reportLatency();
    void startRemoteControl();
    // What follows a change of the receiver on the GUI thread: the record, the menu marks,
    // the remote-control server's view.
    void onReceiverChange(uint32_t changes);
    void giveRecordingsTheReceiver();

    int paramsConnection_ = 0;   // the audio threads' hand-over, connected to `receiver`
    int receiverObserver_ = 0;

    struct FittedPlace {
        Rect saved;
        Rect placed;
    };
    std::optional<FittedPlace> fittedPlace_;
};

// The controller of the running program; null while none exists.
extern MainController* controller;

// The bandwidth that goes with a mode chosen on the panel, and its "&BWidth" item.
struct ModeBandwidth {
    int32_t bandwidthHz;
    int command;
};
ModeBandwidth bandwidthForMode(int mode);

// The receiver's front end as the link sends it, and its band as a recording keeps it.
LinkControls linkControlsOf(const ReceiverState& receiver);
RecordedSettings recordedSettingsOf(const ReceiverState& receiver);

// "Kalvendor Q210" once the receiver answered the information request, else "Kalvendor ".
const char* windowTitleFor(bool receiverAnswered);

} // namespace kv
