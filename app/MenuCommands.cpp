#include "app/MenuCommands.h"

#include <filesystem>
#include <string>

#include "app/InstalledFiles.h"
#include "app/MainController.h"
#include "app/AudioRestart.h"
#include "app/MemoryMenus.h"
#include "dialogs/AboutDialog.h"
#include "dialogs/ConfigurationDialog.h"
#include "dialogs/SystemInformation.h"
#include "link/ComPort.h"
#include "platform/dialog/Dialog.h"
#include "platform/gui/MessageBox.h"
#include "platform/gui/ShowNotices.h"
#include "platform/shell/Shell.h"
#include "receiver/TuningSteps.h"
#include "recording/WavePlayer.h"
#include "recording/WaveRecorder.h"
#include "resources/Commands.h"
#include "resources/dialogs/About.h"
#include "resources/dialogs/Config.h"
#include "resources/dialogs/SysDialog.h"

namespace kv {

namespace {

constexpr char kHelpDocument[] = "help.pdf";

// In the order of the bandwidth items, since the offset from kBandwidthFirst is the index in both
// directions. The steps are uneven: offset 5 is 6000 Hz and offset 6 is 8000 Hz, so a value
// inserted here needs its menu item at the same place.
constexpr int32_t kBandwidthsHz[] = {1000, 2000, 3000, 4000, 5000, 6000, 8000, 12000, 20000, 24000};

// Treats the off, input and output items as one exclusive choice: all three are cleared before the
// given one is checked. Other items of the menu keep their marks.
void markTools(MainController& c, int command) {
    Menu* menu = c.window.menu();
    if (!menu) return;
    for (int item : {command::kToolsOff, command::kReferenceInput, command::kReferenceOutput}) menu->check(item, false);
    menu->check(command, true);
}

// The level trace and the waterfalls close; "&Off" is checked.
void closeAuxiliaryDisplays(MainController& c) { c.auxWindows.close(); }

// ---------------------------------------------------------------- tuning step

void alignToStep(MainController& c, int) { c.interaction.alignToStep(); }

void chooseTuningStep(MainController& c, int command) {
    c.receiver.setTuningStepIndex(command - command::kTuningStepFirst);  // marked as it changes
}

// ---------------------------------------------------------------- File

// The wave player sends its restart and sync commands straight to the controller.
void openWavePlayer(MainController& c, int) {
    c.report(openPlayer([&c](int command) { c.onCommand(command); },
                        [](const Dialog& player, const Outcome& outcome) { showNotices(player, outcome); },
                        c.receiver, c.options));
    c.repaintNow();
}
void openIqRecorder(MainController& c, int) { c.report(iqRecorder().openRecorder()); }
void openOutputRecorder(MainController& c, int) { c.report(outputRecorder().openRecorder()); }

// Closing the window destroys the controller, so c must not be used once this call has been made,
// neither here nor in runMenuCommand after the handler returns.
void exitProgram(MainController& c, int) { c.window.close(); }

// ---------------------------------------------------------------- Tools

void chooseReference(MainController& c, int command) {
    const int source = command == command::kReferenceInput ? 1 : 2;
    c.receiver.setReferenceSource(source);
    c.audioIn.SetReferenceMode(source);
    markTools(c, command);
}

void referenceOff(MainController& c, int) {
    c.receiver.setReferenceSource(0);
    c.audioIn.SetReferenceMode(0);
    closeAuxiliaryDisplays(c);
}

// The level trace, the waterfalls and the oscilloscope; the reference mode is re-applied
// first.
void openAuxiliaryDisplay(MainController& c, int command) {
    c.audioIn.SetReferenceMode(c.receiver.state().referenceSource);
    c.report(c.auxWindows.open(AuxWindowManager::kindOfCommand(command)));
}

// ---------------------------------------------------------------- Mode, BWidth, AGC, NB

void chooseInputMode(MainController& c, int command) {
    c.receiver.setInputMode(command == command::kIqStereo ? 0 : command == command::kReal ? 1 : 2);  // marked as it changes
    c.auxWindows.repaintWaterfall();  // its frequency scale depends on the input mode
}

void chooseBandwidth(MainController& c, int command) {
    c.receiver.setBandwidthHz(kBandwidthsHz[command - command::kBandwidthFirst]);
    c.bandwidthGroup.mark(command);
}

void chooseAgc(MainController& c, int command) {
    static constexpr int32_t kModes[] = {0, 1, 2, -1};  // normal, fast, slow, off
    c.receiver.setAgcMode(kModes[command - command::kAgcNormal]);
    c.agcGroup.mark(command);
}

void chooseNoiseBlanker(MainController& c, int command) {
    c.receiver.setNoiseBlanker(command == command::kNoiseBlankerOn);
    c.nbGroup.mark(command);
}

// ---------------------------------------------------------------- Antenna

void chooseAntenna(MainController& c, int command) {
    const int antenna = command == command::kAntenna1 ? 0 : 1;
    c.receiver.setAntenna(antenna);
    c.selectAntennaInput(antenna);
    c.link.sendControls();
}

// ---------------------------------------------------------------- Setup

// The desktop's volume control on its recording or playback page; the one we started
// before is closed first.
void recordingMixer(MainController&, int) { startVolumeControl(VolumePage::Recording); }
void playbackMixer(MainController&, int) { startVolumeControl(VolumePage::Playback); }

// The configuration dialog; the auxiliary displays close first.
void configurationCommand(MainController& c, int) {
    closeAuxiliaryDisplays(c);
    if (ConfigurationDialog* dialog =
            openConfiguration(c.instance, kConfigDialog, &c.window, c.panel, &c.link, c.options, c.devices))
        c.configDialog = dialog->handle();
}

void restartAudioCommand(MainController& c, int) {
    restartAudio(c.audioIn, c.audioOut, c.link, c.panel, c.devices,
                 [&c](const Outcome& step) { c.report(step); });
    c.audioIn.EnableProcessing();
}

void syncMenuMarksCommand(MainController& c, int) { c.syncMenuMarks(); }

void systemInformationCommand(MainController& c, int) {
    if (Dialog* dialog = openSystemInformation(kSysInfoDialog)) c.sysInfoDialog = dialog->handle();
}

// ---------------------------------------------------------------- Help

// "help.pdf" of the working folder, else the one installed with the program; a missing
// document or a desktop that cannot open it is said, with the place where the document
// belongs.
void openHelp(MainController& c, int) {
    std::error_code error;
    std::filesystem::path help = std::filesystem::absolute(kHelpDocument, error);
    const std::string place = error ? std::string(kHelpDocument) : help.string();
    if (!std::filesystem::exists(help, error)) help = installedDocumentPath(kHelpDocument);
    if (help.empty() || !std::filesystem::exists(help, error)) {
        messageBox(&c.window, "The help document was not found. It belongs here:\r\n" + place, "Help",
                   MB_OK | MB_ICONINFORMATION);
        return;
    }
    // The opener may fail at once or only after it looked for a viewer: either way the
    // box says where the document is, so that it can be opened by hand.
    const Window* window = &c.window;
    const std::weak_ptr<bool> stillHere = c.alive;
    const std::string shown = help.string();
    auto sayWhere = [window, stillHere, shown] {
        if (stillHere.expired()) return;
        messageBox(window, "The help document could not be shown (xdg-open failed). It is here:\r\n" + shown, "Help",
                   MB_OK | MB_ICONWARNING);
    };
    if (!openDocument(shown, sayWhere)) sayWhere();
}

void openAbout(MainController& c, int) { showAbout(kAboutDialog, &c.window); }

// ---------------------------------------------------------------- memories

// The memory channels: the marks move, then the channel is recalled or stored.
void readMemoryFromFile(MainController& c, int) {
    // A file picked by hand is no numbered channel, so no item may stay marked. The marks go
    // before the chooser opens, and cancelling it does not bring them back.
    c.readMemGroup.items.uncheckAll();
    recallMemory(c, 0);
}
// The offset is turned into a channel number from 1, because 0 would open the chooser: the first
// item gives n = 1. The mark moves even if the channel's file turns out to be missing.
void readMemory(MainController& c, int command) {
    c.readMemGroup.items.mark(command);
    recallMemory(c, command - command::kReadMemoryFirst + 1);
}
void writeMemoryToFile(MainController& c, int) {
    c.writeMemGroup.items.uncheckAll();
    storeMemory(c, 0);
}
void writeMemory(MainController& c, int command) {
    // The stored channel is the one a read would now bring back: its read item is marked.
    const int n = command - command::kWriteMemoryFirst + 1;
    c.readMemGroup.items.mark(command::kReadMemoryFirst + n - 1);
    storeMemory(c, n);
    // storeMemory rewrites the labels only after replacing an existing file; this call also covers
    // a channel stored for the first time.
    refreshMemoryMenus(c.window.menu());
}

// Both ends are included. The range is also the bounds check for handlers that index a table by
// the offset from the first identifier, so a range must not be longer than its handler's table.
struct CommandRange {
    int first;
    int last;
    void (*run)(MainController&, int command);
};

// A handler may have several rows, as chooseInputMode does, which spares its identifiers from
// having to be consecutive. The search stops at the first match, so with overlapping ranges the
// later row would not be reached for the shared identifiers.
constexpr CommandRange kCommands[] = {
    {command::kAlignToStep, command::kAlignToStep, alignToStep},
    {command::kTuningStepFirst, command::kTuningStepLast, chooseTuningStep},
    {command::kWavePlayer, command::kWavePlayer, openWavePlayer},
    {command::kExit, command::kExit, exitProgram},
    {command::kIqRecording, command::kIqRecording, openIqRecorder},
    {command::kOutputRecording, command::kOutputRecording, openOutputRecorder},
    {command::kReferenceInput, command::kReferenceOutput, chooseReference},
    {command::kToolsOff, command::kToolsOff, referenceOff},
    {command::kLevelTrace, command::kOutputWaterfall, openAuxiliaryDisplay},
    {command::kTimeScope, command::kTimeScope, openAuxiliaryDisplay},
    {command::kIqStereo, command::kIqStereo, chooseInputMode},
    {command::kReal, command::kReal, chooseInputMode},
    {command::kUsbRx, command::kUsbRx, chooseInputMode},
    {command::kBandwidthFirst, command::kBandwidthLast, chooseBandwidth},
    {command::kAntenna1, command::kAntenna2, chooseAntenna},
    {command::kSoundIn, command::kSoundIn, recordingMixer},
    {command::kSoundOut, command::kSoundOut, playbackMixer},
    {command::kConfiguration, command::kConfiguration, configurationCommand},
    {command::kRestartAudio, command::kRestartAudio, restartAudioCommand},
    {command::kSyncMenuMarks, command::kSyncMenuMarks, syncMenuMarksCommand},
    {command::kSystemInformation, command::kSystemInformation, systemInformationCommand},
    {command::kAgcNormal, command::kAgcOff, chooseAgc},
    {command::kHelp, command::kHelp, openHelp},
    {command::kAbout, command::kAbout, openAbout},
    {command::kNoiseBlankerOn, command::kNoiseBlankerOff, chooseNoiseBlanker},
    {command::kReadMemoryFile, command::kReadMemoryFile, readMemoryFromFile},
    {command::kReadMemoryFirst, command::kReadMemoryLast, readMemory},
    {command::kWriteMemoryFile, command::kWriteMemoryFile, writeMemoryToFile},
    {command::kWriteMemoryFirst, command::kWriteMemoryLast, writeMemory},
};

} // namespace

// The reverse of chooseBandwidth, by exact match: 6000 gives kBandwidthFirst + 5, while 7000 gives
// 0.
int bandwidthCommandFor(int bandwidthHz) {
    for (int i = 0; i < static_cast<int>(std::size(kBandwidthsHz)); ++i)
        if (kBandwidthsHz[i] == bandwidthHz) return command::kBandwidthFirst + i;
    return 0;
}

void runMenuCommand(MainController& c, int command) {
    if (c.listening.onCommand(command)) return;
    for (const CommandRange& entry : kCommands) {
        if (command >= entry.first && command <= entry.last) {
            entry.run(c, command);
            return;
        }
    }
}

} // namespace kv
