// Kalvendor for Linux: the front-end of the Q210 shortwave receiver.

#include "app/WinMain.h"
#include "platform/gui/Application.h"
#include "platform/gui/Window.h"
#include "settings/FileHelpers.h"
#include "settings/SettingsRecord.h"
#include "settings/TraceFile.h"
#include "sim/SimulatedReceiverDevice.h"

int main(int argc, char** argv) {
    kv::GuiApplication application(argc, argv);
    // Without a Q210 plugged in, the simulated one stands in for it in the device list.
    kv::installSimulatedReceiver();
    int code = kv::WinMain(application, kv::SW_SHOWDEFAULT);
    // The process-lifetime objects end after the main window and every thread: first the
    // trace file, then the settings record, which is written only when it was loaded (a
    // second copy writes nothing).
    kv::flushAndClose(kv::traceFile);
    if (kv::settingsWereLoaded()) kv::saveSettings();
    return code;
}
