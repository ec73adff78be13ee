// Kalvendor for Linux: the front-end of the Q210 shortwave receiver.

#include "app/CommandLine.h"
#include "app/RemoteRig.h"
#include "app/WebReceiver.h"
#include "app/WinMain.h"
#include "app/WorkingFolder.h"
#include "platform/gui/Application.h"
#include "platform/gui/MessageBox.h"
#include "platform/gui/Window.h"
#include "settings/ExtraSettings.h"
#include "settings/FileHelpers.h"
#include "settings/SettingsRecord.h"
#include "settings/TraceFile.h"
#include "sim/SimulatedReceiverDevice.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    // The command line is read before the toolkit sees it, so that a wrong option is
    // reported on any terminal, with or without a display.
    const kv::CommandLine line = kv::parseCommandLine(argc, argv);
    if (line.outcome == kv::CommandLine::Outcome::usageError) {
        std::fprintf(stderr, "%s: %s\n%s", argv[0], line.message.c_str(), kv::usageLine(argv[0]).c_str());
        return 2;
    }
    if (line.outcome == kv::CommandLine::Outcome::showHelp) {
        std::fputs(kv::helpText(argv[0]).c_str(), stdout);
        return 0;
    }
    if (line.outcome == kv::CommandLine::Outcome::showVersion) {
        std::fputs(kv::versionText(argv[0]).c_str(), stdout);
        return 0;
    }
    kv::remoteOptions.enabled = line.remote;
    kv::remoteOptions.port = line.remotePort;
    kv::remoteOptions.portGiven = line.remotePortGiven;
    kv::remoteOptions.bindAddress = line.remoteBind;
    kv::webOptions.enabled = line.web;
    kv::webOptions.port = line.webPort;
    kv::webOptions.bindAddress = line.webBind;
    // Without a window on any screen the program needs no display server: Qt draws off
    // screen.
    if (line.headless) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // Nobody could press a box's button: its text goes to standard error and it is
        // answered as by its first button (OK, Yes).
        kv::setMessageBoxResponder([](const kv::MessageBoxRequest& box) {
            std::string text = box.text;
            for (char& c : text)
                if (c == '\r' || c == '\n') c = ' ';
            std::fprintf(stderr, "Kalvendor: %s: %s\n", box.caption.c_str(), text.c_str());
            const unsigned buttons = box.flags & 0xFu;
            return buttons == kv::MB_YESNO || buttons == kv::MB_YESNOCANCEL ? int{kv::IDYES}
                   : buttons == kv::MB_RETRYCANCEL                        ? int{kv::IDCANCEL}
                                                                          : int{kv::IDOK};
        });
    }
    int toolkitArgc = 1;
    kv::GuiApplication application(toolkitArgc, argv);
    // The working folder is settled before any file of the program is touched.
    if (const kv::WorkingFolderResult folder = kv::chooseWorkingFolder(line.dataFolder); !folder.ok) {
        std::fprintf(stderr, "%s: %s\n", argv[0], folder.error.c_str());
        kv::messageBox(nullptr, folder.error, "Kalvendor", kv::MB_OK | kv::MB_ICONERROR);
        return 1;
    }
    // Without a Q210 plugged in, the simulated one stands in for it in the device list.
    kv::installSimulatedReceiver();
    int code = kv::WinMain(application, kv::SW_SHOWDEFAULT);
    // The process-lifetime objects end after the main window and every thread: first the
    // trace file, then the settings record and the extra settings beside it, which are
    // written only when the record was loaded (a second copy writes nothing).
    kv::flushAndClose(kv::traceFile);
    if (kv::settingsWereLoaded()) {
        kv::saveSettings();
        kv::saveExtraSettings();
    }
    return code;
}
