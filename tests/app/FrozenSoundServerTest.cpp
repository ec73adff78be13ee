// End to end: the real program plays to a private PulseAudio server, the server freezes
// (SIGSTOP: its socket stays open, nothing answers), and SIGTERM must still end the program
// with status 0 and the settings saved: every call into the sound system, the mixer restore
// at the close included, gives up after its bound.

#include "AppTestSupport.h"
#include "ProgramProcess.h"

#include "settings/SettingsRecord.h"
#include "sim/SimulatedReceiverDevice.h"
#include "tests/audio/PrivatePulseServer.h"
#include "tests/support/SoundDeviceLookup.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace kv {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

TEST(ProgramSoundServer, FrozenServerDoesNotHoldUpTheExit) {
    test::PrivatePulseServer server;
    KV_START_PRIVATE_PULSE_OR_SKIP(server);
    // The program's device list: the machine's devices (the server's "pulse" among them),
    // then the virtual output and the simulated receiver, as this process lists them too.
    refreshSoundDevices();
    installSimulatedReceiver();
    const int pulse = test::deviceNumberNamed("pulse");
    const int receiver = test::deviceNumberNamed(SimulatedReceiverDevice::kName, SoundDirection::Input);
    ASSERT_GE(pulse, 0) << "PortAudio does not list the ALSA pulse device";
    ASSERT_GE(receiver, 0);

    test::Workplace place;
    Bytes record(936, 0);
    test::putField<int32_t>(record, 0, 936);
    test::putField<int32_t>(record, 4, 115);
    for (int i = 0; i < 4; ++i) test::putField<int32_t>(record, 32 + 4 * i, i < 2 ? 100 : 700);
    test::putField<int32_t>(record, 20, 7000000);
    test::putField<int32_t>(record, 216, 48000);
    test::putField<int32_t>(record, 148, soundDeviceCount());  // waveInDeviceCount: no new choice
    test::putField<int32_t>(record, 152, soundDeviceCount());  // waveOutDeviceCount
    test::putField<int32_t>(record, 156, receiver);            // soundInDevice
    test::putField<int32_t>(record, 160, pulse);               // OUT 1
    test::putField<int32_t>(record, 164, pulse);               // OUT 2
    test::putField<int32_t>(record, 168, -1);                  // no receiver link device
    test::writeFile(place.work() / "Kalvendor.ini", record);

    // The program inherits the server's address from this process's environment.
    test::Program program(place.work(), place.runtime());
    ASSERT_TRUE(test::waitFor([&] {
        const Bytes trace = test::readFile(place.work() / "dtrace.txt");
        return std::string(trace.begin(), trace.end()).find(" cr1\n") != std::string::npos;
    })) << "the program did not start";
    server.freezeServer();
    program.signal(SIGTERM);
    EXPECT_EQ(program.wait(), 0) << "-1000: still running 10 s after SIGTERM";
    const Bytes saved = test::readFile(place.work() / "Kalvendor.ini");
    ASSERT_EQ(saved.size(), 936u);
    EXPECT_EQ(test::fieldAt<int32_t>(saved, 160), pulse) << "the settings of the run are saved";
    server.stop();
}

} // namespace
} // namespace kv
