// The configuration dialog "Kalvendor configuration": what it shows when it opens, the
// port and device lists, OK with its limits, the buttons that act at once, the repeat of
// held buttons, the receiver's information block, closing, and the first start. COM ports
// come from a fake serial backend; sound devices are the virtual ones (the simulated Q210
// is the "USB" device where a test needs one).

#include "dialogs/ConfigurationDialog.h"
#include "link/protocol/TuningPlan.h"
#include "panel/FrontPanel.h"

#include "PanelFixture.h"
#include "audio/DeviceChoice.h"
#include "audio/threads/AudioIn.h"
#include "platform/core/RelaxedAccess.h"
#include "link/ComPort.h"
#include "link/USBlink.h"
#include "platform/dialog/KeyHook.h"
#include "platform/gui/MessageBox.h"
#include "platform/gui/VirtualKeys.h"
#include "platform/serial/FakeSerialBackend.h"
#include "platform/sound/SoundDevices.h"
#include "platform/sound/VirtualDevice.h"
#include "resources/dialogs/Config.h"
#include "settings/ExtraSettings.h"
#include "settings/SettingsRecord.h"
#include "sim/SimulatedReceiverDevice.h"
#include "tests/platform/gui/GuiTestSupport.h"
#include "tests/settings/TempFolder.h"
#include "tests/support/NamedDevice.h"
#include "tests/support/SoundDeviceLookup.h"
#include "resources/Commands.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace kv {
namespace {

using namespace std::chrono_literals;

using test::NamedDevice;

std::vector<std::string> entries(const Dialog& dialog, int id) {
    std::vector<std::string> texts;
    for (int i = 0; i < dialog.count(id); ++i) texts.push_back(dialog.itemText(id, i));
    return texts;
}

std::string selectedText(const Dialog& dialog, int id) {
    return dialog.selection(id) < 0 ? "" : dialog.itemText(id, dialog.selection(id));
}

class ConfigurationDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::ensureGuiApplication();
        test::registerTestClass("ConfigMain");
        ASSERT_TRUE(mainWindow.create("ConfigMain", "Kalvendor ", {50, 50, 850, 650}));
        setMessageBoxResponder([this](const MessageBoxRequest& r) {
            boxes.push_back(r.text);
            return int(IDOK);
        });
        serial.addPort(1);
        serial.addPort(3);
        setSerialBackend(&serial);
        unregisterVirtualDevice(installSimulatedReceiver());  // no receiver unless a test adds it
        panel = &test::freshPanel();
        panel->devices = &devices;  // the dialog's choice is the one the panel sends by
        options.receiverDetected = 1;
        devices.soundOutDevices[2] = -1;
    }
    void TearDown() override {
        closeConfiguration();
        releaseAntennaSwitchPort();
        setSerialBackend(nullptr);
        unregisterVirtualDevice(installSimulatedReceiver());
        setMessageBoxResponder({});
        mainWindow.destroy();
        processPendingMessages();
    }

    ConfigurationDialog& open(USBlink* link = nullptr) {
        dialog = openConfiguration(instanceHandle, kConfigDialog, &mainWindow, *panel, link, options, devices);
        EXPECT_NE(dialog, nullptr);
        processPendingMessages();
        return *dialog;
    }
    ProgramOptions options;      // the program's, as the dialog changes them
    SoundDeviceChoice devices;   // likewise
    void addReceiver() {
        registerVirtualDevice(installSimulatedReceiver());
        receiver = test::deviceNumberNamed(SimulatedReceiverDevice::kName);
        ASSERT_GE(receiver, 0);
    }
    size_t commandsPosted(int command) {
        processPendingMessages();
        size_t n = 0;
        for (const test::Recorded& r : mainWindow.log) n += r.what == "command" && r.a == command;
        return n;
    }

    test::RecordingWindow mainWindow;
    FakeSerialBackend serial;
    FrontPanel* panel = nullptr;
    ConfigurationDialog* dialog = nullptr;
    int receiver = -1;
    std::vector<std::string> boxes;
};

TEST_F(ConfigurationDialogTest, OpensFromTheTemplateShowingTheSettings) {
    test::panelReceiver().setIqSampleDelay(1);
    test::panelReceiver().setIqPhaseDeg(45.0);
    test::panelReceiver().setIqGain(1.23456);
    test::panelReceiver().setAuxIqTime(1);
    test::panelReceiver().setTxMute(1);
    test::panelReceiver().setReferenceTrimHz(-12.5);
    test::panelReceiver().setSampleRate(22050);
    test::panelReceiver().setOutputLevel(1);
    test::panelReceiver().setFixedBandTuning(7051000, 7050000);
    ConfigurationDialog& d = open();

    EXPECT_EQ(d.title(), "Kalvendor configuration");
    EXPECT_EQ(d.clientRect().width(), dialogUnitsToPixelsX(350, d.baseUnitX()));  // wide enough for the identity
    EXPECT_EQ(d.clientRect().height(), dialogUnitsToPixelsY(215, d.baseUnitY()));
    const Rect ok = d.controlRect(kConfigOk);
    EXPECT_EQ(ok.left, dialogUnitsToPixelsX(230, d.baseUnitX()));
    EXPECT_EQ(ok.top, dialogUnitsToPixelsY(190, d.baseUnitY()));
    EXPECT_EQ(ok.width(), dialogUnitsToPixelsX(70, d.baseUnitX()));
    for (int id = kConfigFirstHidden; id <= kConfigLastHidden; ++id) {
        EXPECT_TRUE(d.hasControl(id)) << id;
        EXPECT_FALSE(d.isVisible(id)) << id;
    }
    EXPECT_FALSE(d.isEnabled(kConfigSampleBits));
    EXPECT_FALSE(d.isEnabled(kConfigInfoText));
    EXPECT_EQ(d.focusedControl(), kConfigCenterFreq);

    EXPECT_EQ(d.text(kConfigCenterFreq), "7050000");
    EXPECT_EQ(d.text(kConfigSampleDelay), " 1");
    EXPECT_EQ(test::panelReceiver().state().iqSampleDelay, 1);
    EXPECT_EQ(d.text(kConfigGain), " 1.2346");
    EXPECT_EQ(d.text(kConfigPhase), " 45.000");
    EXPECT_EQ(test::panelReceiver().state().iqPhaseDeg, 45.0);
    EXPECT_FALSE(d.isChecked(kConfigAuxXY));
    EXPECT_TRUE(d.isChecked(kConfigAuxTime));
    EXPECT_TRUE(d.isChecked(kConfigTxMute));
    EXPECT_EQ(d.text(kConfigTrimmer), "-12.500000");
    EXPECT_EQ(entries(d, kConfigSampleRate),
              (std::vector<std::string>{"11025 Hz", "22050 Hz", "44100 Hz", "48000 Hz"}));
    EXPECT_EQ(selectedText(d, kConfigSampleRate), "22050 Hz");
    EXPECT_EQ(selectedText(d, kConfigSampleBits), "16 bit");
    EXPECT_EQ(entries(d, kConfigOutputLevel), (std::vector<std::string>{"0 low", "1 mean", "2 high"}));
    EXPECT_EQ(selectedText(d, kConfigOutputLevel), "1 mean");
    d.destroy();

    // A rate that is none of the four selects the first; a positive trimmer gets its sign.
    test::panelReceiver().setSampleRate(12345);
    test::panelReceiver().setReferenceTrimHz(3.0);
    open();
    EXPECT_EQ(selectedText(*dialog, kConfigSampleRate), "11025 Hz");
    EXPECT_EQ(dialog->text(kConfigTrimmer), "+3.000000");
}

// Every field, button and label the dialog shows explains itself in a one-line hint; the
// labels keep their own texts ("gain adj", "atinfo", ...).
TEST_F(ConfigurationDialogTest, EveryShownControlHasAOneLineHint) {
    ConfigurationDialog& d = open();
    for (const ControlTemplate& c : kConfigDialog.controls) {
        if (c.style & Hidden) continue;
        SCOPED_TRACE(c.text ? c.text : std::to_string(c.id));
        ASSERT_NE(c.tip, nullptr);
        EXPECT_EQ(std::string(c.tip).find('\n'), std::string::npos);
        if (c.id != -1) {
            EXPECT_EQ(d.toolTip(c.id), c.tip);
        }
    }
    EXPECT_EQ(d.text(kConfigInfoRequest), "atinfo");
    EXPECT_TRUE(d.toolTip(6713).empty());  // the hidden flash tools have none
}

TEST_F(ConfigurationDialogTest, PortListHoldsThePortsThatOpenThenTheReceiverAndNone) {
    struct Case {
        uint8_t receiverDetected;
        int32_t savedPort;
        std::vector<std::string> list;
        std::string selected;
    };
    const Case cases[] = {
        {1, 3, {"COM1", "COM3", "KVQ", "NONE"}, "COM3"},
        {1, 101, {"COM1", "COM3", "KVQ", "NONE"}, "KVQ"},
        {0, 101, {"COM1", "COM3", "NONE"}, "NONE"},
        {1, 5, {"COM1", "COM3", "KVQ", "NONE"}, "NONE"},  // COM5 is gone
        {1, -1, {"COM1", "COM3", "KVQ", "NONE"}, "NONE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.savedPort);
        options.receiverDetected = c.receiverDetected;
        options.antennaSwitchPort = c.savedPort;
        open();
        EXPECT_EQ(entries(*dialog, kConfigAntennaPort), c.list);
        EXPECT_EQ(selectedText(*dialog, kConfigAntennaPort), c.selected);
        dialog->destroy();
    }
    // Every COM1..COM8 was tried at each opening and nothing was left open.
    EXPECT_EQ(serial.openRequests().size(), 8u * std::size(cases));
    EXPECT_EQ(serial.openPorts(), 0);
}

TEST_F(ConfigurationDialogTest, TheSwitchPortIsReleasedOnOpeningAndReopenedOnlyByOk) {
    options.antennaSwitchPort = 3;
    openAntennaSwitchPort(options.antennaSwitchPort);
    ASSERT_NE(comPort, nullptr);

    open();
    EXPECT_EQ(comPort, nullptr);
    EXPECT_FALSE(serial.port(3).open);
    dialog->click(kConfigCancel);
    EXPECT_EQ(configurationDialog(), nullptr);
    EXPECT_EQ(comPort, nullptr);  // Cancel leaves the program without port

    open();
    dialog->click(kConfigOk);
    ASSERT_NE(comPort, nullptr);
    EXPECT_TRUE(serial.port(3).open);
    EXPECT_EQ(serial.port(3).state.baudRate, 19200);
    EXPECT_EQ(options.antennaSwitchPort, 3);

    // A saved port that no longer exists shows "NONE", and OK stores -1 and opens nothing.
    options.antennaSwitchPort = 5;
    open();
    dialog->click(kConfigOk);
    EXPECT_EQ(options.antennaSwitchPort, -1);
    EXPECT_EQ(comPort, nullptr);
    EXPECT_EQ(serial.openPorts(), 0);

    // "KVQ": the receiver switches, no port is opened.
    options.antennaSwitchPort = 101;
    open();
    dialog->click(kConfigOk);
    EXPECT_EQ(options.antennaSwitchPort, 101);
    EXPECT_EQ(comPort, nullptr);
}

TEST_F(ConfigurationDialogTest, DeviceListsWithoutAUsbDevice) {
    auto cableIn = std::make_shared<NamedDevice>("Virtual Cable 1 In (line)");
    auto cableOut = std::make_shared<NamedDevice>("Virtual Cable 1 Out");
    registerVirtualDevice(cableIn);
    registerVirtualDevice(cableOut);
    const int output = test::deviceNumberNamed("Virtual output");
    const int in = test::deviceNumberNamed(cableIn->name());
    const int out = test::deviceNumberNamed(cableOut->name());
    const int deviceCount = soundDeviceCount();
    devices.soundInDevice = in;
    devices.soundOutDevices[0] = output;
    devices.soundOutDevices[1] = out;
    devices.soundOutDevices[2] = 2;
    test::panelReceiver().setIqSampleDelay(0);
    open();

    std::vector<std::string> expected;
    for (int i = 0; i < deviceCount; ++i) {
        SoundDeviceCaps caps;
        soundDeviceCaps(i, SoundDirection::Output, caps);
        char prefix[16];
        std::snprintf(prefix, sizeof prefix, " %02d - ", i + 1);
        expected.push_back(prefix + caps.name);
    }
    EXPECT_EQ(entries(*dialog, kConfigSoundIn), expected);
    EXPECT_EQ(entries(*dialog, kConfigSoundOut1), expected);
    EXPECT_EQ(entries(*dialog, kConfigSoundOut2), expected);
    EXPECT_EQ(dialog->selection(kConfigSoundIn), in);
    EXPECT_EQ(dialog->selection(kConfigSoundOut1), output);
    EXPECT_EQ(dialog->selection(kConfigSoundOut2), out);
    EXPECT_EQ(options.virtualCableIn, in);
    EXPECT_EQ(options.virtualCableOut, out);

    // The control list names the last device's number and stays disabled; no link device.
    char last[16];
    std::snprintf(last, sizeof last, " %02d - ", deviceCount);
    EXPECT_EQ(entries(*dialog, kConfigUsbControl), (std::vector<std::string>{std::string(last) + "NO USB card driver"}));
    EXPECT_FALSE(dialog->isEnabled(kConfigUsbControl));
    EXPECT_EQ(devices.soundOutDevices[2], -1);
    EXPECT_EQ(test::panelReceiver().state().iqSampleDelay, 0);
    EXPECT_EQ(dialog->text(kConfigSampleDelay), " 0");

    // OK stores the three selections.
    dialog->choose(kConfigSoundOut2, output);
    dialog->click(kConfigOk);
    EXPECT_EQ(devices.soundInDevice, in);
    EXPECT_EQ(devices.soundOutDevices[0], output);
    EXPECT_EQ(devices.soundOutDevices[1], output);
    EXPECT_EQ(devices.soundOutDevices[2], -1);
    unregisterVirtualDevice(cableIn);
    unregisterVirtualDevice(cableOut);
}

// The dialog shows the "USB" device as input and link device; OK takes that, Cancel puts
// back the devices that were in use before it opened.
TEST_F(ConfigurationDialogTest, AUsbDeviceIsShownAsInputAndLinkDeviceAndCancelPutsBackTheEarlierOnes) {
    addReceiver();
    const int output = test::deviceNumberNamed("Virtual output");
    devices.soundInDevice = output;
    devices.soundOutDevices[0] = receiver;  // the receiver cannot be OUT 1 as well
    devices.soundOutDevices[1] = output;
    devices.soundOutDevices[2] = -1;
    devices.waveInDeviceCount = 1;
    test::panelReceiver().setIqSampleDelay(0);
    test::panelReceiver().setIqGain(1.0);
    open();

    const std::string entry = dialog->itemText(kConfigSoundOut1, receiver);
    EXPECT_NE(entry.find(SimulatedReceiverDevice::kName), std::string::npos);
    EXPECT_EQ(entries(*dialog, kConfigUsbControl), std::vector<std::string>{entry});
    EXPECT_EQ(selectedText(*dialog, kConfigUsbControl), entry);
    EXPECT_TRUE(dialog->isEnabled(kConfigUsbControl));
    EXPECT_EQ(dialog->selection(kConfigSoundIn), receiver);
    EXPECT_EQ(dialog->selection(kConfigSoundOut1), receiver == 0 ? 1 : 0);
    EXPECT_EQ(dialog->text(kConfigSampleDelay), "1");
    EXPECT_EQ(dialog->text(kConfigGain), "1.000000");

    dialog->click(kConfigCancel);
    EXPECT_EQ(devices.soundInDevice, output);
    EXPECT_EQ(devices.soundOutDevices[0], receiver);
    EXPECT_EQ(devices.soundOutDevices[2], -1);
    EXPECT_EQ(test::panelReceiver().state().iqSampleDelay, 0);
    EXPECT_EQ(devices.waveInDeviceCount, 1);

    open();
    dialog->click(kConfigOk);
    EXPECT_EQ(devices.soundInDevice, receiver);
    EXPECT_EQ(devices.soundOutDevices[0], receiver == 0 ? 1 : 0);
    EXPECT_EQ(devices.soundOutDevices[2], receiver);
    EXPECT_EQ(test::panelReceiver().state().iqSampleDelay, 1);
}

// Cancel (or Escape) at the first start: the input is the receiver the dialog showed, and
// the automatic device choice of the audio start does not replace it with another capture
// device that comes first in the list.
TEST_F(ConfigurationDialogTest, CancelAtTheFirstStartKeepsTheReceiverItShowed) {
    test::TempFolder folder;
    auto lineIn = std::make_shared<NamedDevice>("Line in");  // listed before the receiver
    registerVirtualDevice(lineIn);
    addReceiver();
    for (int key : {int(kConfigCancel), int(kDialogCancel)}) {
        SCOPED_TRACE(key == kConfigCancel ? "Cancel" : "Escape");
        setDefaults();
        options = ProgramOptions{};
        devices = SoundDeviceChoice{};
        AudioIn in(nullptr, panel->receiver.params(), nullptr, nullptr);
        ConfigurationDialog* shown = configureAtFirstStart(instanceHandle, &mainWindow, *panel, nullptr, in, options, devices, {});
        ASSERT_NE(shown, nullptr);
        ASSERT_EQ(shown->selection(kConfigSoundIn), receiver);
        shown->postCommand(key);
        ASSERT_TRUE(test::pumpUntil([] { return configurationDialog() == nullptr; }));

        const WaveFormat format{relaxedLoad(settings.sampleRate), 2, 16};
        SoundDeviceCaps caps;
        chooseSoundDevice(SoundDirection::Input, format, devices.waveInDeviceCount, devices.soundInDevice, caps);
        EXPECT_EQ(devices.soundInDevice, receiver);
        EXPECT_EQ(devices.soundOutDevices[2], receiver);
    }
    unregisterVirtualDevice(lineIn);
}

TEST_F(ConfigurationDialogTest, OkLimitsAndStoresTheFieldsAndRetunes) {
    struct Case {
        const char* gain;
        double stored;
        const char* shown;
    };
    const Case gains[] = {{"3.5", 2.0, "2.000000"}, {"0.1", 0.5, "0.500000"}, {"1.25", 1.25, "1.250000"},
                          {"none", 1.0, "1.000000"}};
    for (const Case& c : gains) {
        SCOPED_TRACE(c.gain);
        test::panelReceiver().setIqGain(1.0);
        open();
        dialog->setText(kConfigGain, c.gain);
        dialog->applyFields();
        EXPECT_EQ(test::panelReceiver().state().iqGain, c.stored);
        EXPECT_EQ(dialog->text(kConfigGain), c.shown);
        dialog->destroy();
    }

    addReceiver();  // the receiver's device carries the tuning
    test::panelReceiver().setInputMode(1);  // real input: the tuned frequency lies a quarter rate above
    test::panelReceiver().setSampleRate(48000);
    test::sentTunings().clear();
    open();
    dialog->setText(kConfigCenterFreq, "7100000");
    dialog->setText(kConfigSampleDelay, "5");
    dialog->setText(kConfigTrimmer, "20000");
    dialog->choose(kConfigSampleRate, 2);
    dialog->choose(kConfigOutputLevel, 2);
    dialog->applyFields();
    // The centre is the plan's entry there as the new trim says it runs.
    int32_t cursor = 0, corrected = 0;
    planTune(cursor, 7100000, true, corrected, 10000.0);
    EXPECT_EQ(test::panelReceiver().state().tuning.centerHz, corrected);
    EXPECT_EQ(test::panelReceiver().state().tuning.tunedHz, 7111025);  // a quarter of the new rate, 44100 Hz
    EXPECT_EQ(test::panelTunedHz(), 7111025);
    ASSERT_FALSE(test::sentTunings().empty());
    EXPECT_TRUE(test::sentTunings().back().force);
    EXPECT_EQ(test::panelReceiver().state().iqSampleDelay, 1);
    EXPECT_EQ(dialog->text(kConfigSampleDelay), "1");
    EXPECT_EQ(test::panelReceiver().state().referenceTrimHz, 10000.0);
    EXPECT_EQ(dialog->text(kConfigTrimmer), "+10000.000000");
    EXPECT_EQ(test::panelReceiver().state().sampleRate, 44100);
    EXPECT_EQ(test::panelReceiver().state().outputLevel, 2);
    // The largest centre the field takes: the quarter rate above it stays within 32 bits
    // instead of wrapping to a negative frequency, and the panel keeps it at the top of
    // the receiver's range.
    dialog->setText(kConfigCenterFreq, "2147483647");
    dialog->applyFields();
    EXPECT_EQ(test::panelTunedHz(), 30000000);
    dialog->click(kConfigOk);
    EXPECT_EQ(configurationDialog(), nullptr);
    // The chosen devices are also kept by name, for a start with another device list.
    EXPECT_EQ(extraSettings.get("sound.link"), SimulatedReceiverDevice::kName);
    EXPECT_EQ(extraSettings.get("sound.in"), SimulatedReceiverDevice::kName);
}

// OK after checking a setting keeps the frequency the user listens to: it tunes to the
// centre of the field only at the first start, for a new centre or sample rate, or when
// the frequency lies outside the band.
TEST_F(ConfigurationDialogTest, OkKeepsTheTunedFrequencyUnlessTheCentreOrRateChanged) {
    const struct Case {
        const char* what;
        int32_t tunedBefore;
        const char* centreField;  // nullptr: as shown
        int rateIndex;            // -1: as shown (48000 Hz)
        bool firstStart;
        int32_t tunedAfter;
    } cases[] = {
        {"nothing changed", 7000000, nullptr, -1, false, 7000000},
        {"the first start", 7000000, nullptr, -1, true, 7007000},
        {"a new centre", 7000000, "7100000", -1, false, 7112000},
        {"a new rate", 7000000, nullptr, 1, false, 6995000 + 22050 / 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::panelReceiver().setInputMode(1);  // real input: the band is the centre .. centre + 24 kHz
        test::panelReceiver().setSampleRate(48000);
        ASSERT_TRUE(test::panelReceiver().setFixedBandTuning(c.tunedBefore, 6995000).applied());
        open();
        if (c.firstStart) dialog->markFirstStart();
        if (c.centreField) dialog->setText(kConfigCenterFreq, c.centreField);
        if (c.rateIndex >= 0) dialog->choose(kConfigSampleRate, c.rateIndex);
        dialog->click(kConfigOk);
        EXPECT_EQ(test::panelReceiver().state().tuning.tunedHz, c.tunedAfter);
        EXPECT_EQ(test::panelTunedHz(), c.tunedAfter);
        closeConfiguration();
    }
}

// Text that parses as "%f" but is no finite number would reach the receive chain and
// silence it: each field keeps its previous value instead.
TEST_F(ConfigurationDialogTest, TextThatIsNoFiniteNumberLeavesThePreviousValue) {
    ConfigurationDialog& d = open();
    for (const char* text : {"nan", "-nan", "inf", "-infinity", "1e308", "-1e39"}) {
        SCOPED_TRACE(text);
        test::panelReceiver().setIqGain(1.0);
        test::panelReceiver().setIqPhaseDeg(5.0);
        test::panelReceiver().setReferenceTrimHz(60.0);
        d.setText(kConfigGain, text);
        d.setText(kConfigPhase, text);
        d.setText(kConfigTrimmer, text);
        d.click(kConfigPhaseUp);  // a click steps by 0 from the typed value
        d.click(kConfigTrimUpdate);
        d.applyFields();          // OK reads "gain adj" and the trimmer
        EXPECT_EQ(test::panelReceiver().state().iqGain, 1.0);
        EXPECT_EQ(d.text(kConfigGain), "1.000000");
        EXPECT_EQ(test::panelReceiver().state().iqPhaseDeg, 5.0);
        EXPECT_EQ(d.text(kConfigPhase), "5.000");
        EXPECT_EQ(test::panelReceiver().state().referenceTrimHz, 60.0);
        EXPECT_EQ(d.text(kConfigTrimmer), "+60.000000");
    }
}

TEST_F(ConfigurationDialogTest, ButtonsThatActAtOnce) {
    test::panelReceiver().setAuxIqXY(0);
    test::panelReceiver().setAuxIqTime(0);
    test::panelReceiver().setTxMute(0);
    ConfigurationDialog& d = open();

    // The two auxiliary displays: at most one is on, a click on the one that is on ends it.
    struct Step {
        int click;
        uint8_t xy, time;
    };
    for (const Step& s : {Step{kConfigAuxXY, 1, 0}, Step{kConfigAuxTime, 0, 1}, Step{kConfigAuxTime, 0, 0}}) {
        d.click(s.click);
        EXPECT_EQ(test::panelReceiver().state().auxIqXY, s.xy);
        EXPECT_EQ(test::panelReceiver().state().auxIqTime, s.time);
        EXPECT_EQ(d.isChecked(kConfigAuxXY), s.xy == 1);
        EXPECT_EQ(d.isChecked(kConfigAuxTime), s.time == 1);
    }
    EXPECT_EQ(commandsPosted(command::kSyncMenuMarks), 3u);

    d.click(kConfigTxMute);
    EXPECT_EQ(test::panelReceiver().state().txMute, 1);
    EXPECT_TRUE(d.isChecked(kConfigTxMute));
    d.click(kConfigTxMute);
    EXPECT_EQ(test::panelReceiver().state().txMute, 0);
    EXPECT_FALSE(d.isChecked(kConfigTxMute));

    d.choose(kConfigOutputLevel, 2);
    EXPECT_EQ(test::panelReceiver().state().outputLevel, 2);

    d.setText(kConfigTrimmer, "-20000");
    d.click(kConfigTrimUpdate);
    EXPECT_EQ(test::panelReceiver().state().referenceTrimHz, -10000.0);
    EXPECT_EQ(d.text(kConfigTrimmer), "-10000.000000");

    test::panelReceiver().setIqGain(1.5);
    test::panelReceiver().setIqPhaseDeg(10.0);
    d.click(kConfigIqDefault);
    EXPECT_EQ(test::panelReceiver().state().iqGain, 1.0);
    EXPECT_EQ(test::panelReceiver().state().iqPhaseDeg, 0.0);
    EXPECT_EQ(test::panelReceiver().state().iqSampleDelay, 1);
    EXPECT_EQ(d.text(kConfigGain), "1.0000");
    EXPECT_EQ(d.text(kConfigPhase), "0.000");
    EXPECT_EQ(d.text(kConfigSampleDelay), "1");

    // The I/Q buttons also take the typed sample delay, as it stands.
    d.setText(kConfigSampleDelay, "-1");
    d.click(kConfigGainUp);
    EXPECT_EQ(test::panelReceiver().state().iqSampleDelay, -1);
    d.setText(kConfigSampleDelay, "5");  // beyond -1 .. 1: the receiver keeps the one it has
    d.click(kConfigGainUp);
    EXPECT_EQ(test::panelReceiver().state().iqSampleDelay, -1);
    EXPECT_EQ(d.text(kConfigGain), "1.0000");  // a short click moves by the first step, 0

    // A confirmed list choice marks OK as the way to take it.
    EXPECT_EQ(d.text(kConfigOk), "OK");
    d.choose(kConfigSampleRate, 1);
    EXPECT_EQ(d.text(kConfigOk), "   OK\nactivate");
    EXPECT_EQ(commandsPosted(command::kRestartAudio), 0u);
}

TEST_F(ConfigurationDialogTest, HeldButtonsRepeatWithAGrowingStepWithinTheirLimits) {
    struct Case {
        int button;
        int edit;
        const char* from;
        int ticks;  // 0: one click
        const char* to;
    };
    const Case cases[] = {
        {kConfigPhaseUp, kConfigPhase, "19.9", 40, "20.000"},
        {kConfigPhaseDown, kConfigPhase, "-25", 60, "-30.000"},
        {kConfigPhaseUp, kConfigPhase, "-25", 0, "-20.000"},
        {kConfigPhaseUp, kConfigPhase, "0", 3, "0.004"},  // steps 0, 0.0012, 0.00264
        {kConfigGainUp, kConfigGain, "1.95", 40, "2.0000"},
        {kConfigGainDown, kConfigGain, "0.52", 40, "0.5000"},
        {kConfigGainUp, kConfigGain, "1", 3, "1.0004"},   // steps 0, 0.00012, 0.000264
    };
    ConfigurationDialog& d = open();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        d.setText(c.edit, c.from);
        if (c.ticks == 0) {
            d.click(c.button);
        } else {
            d.setHeldDown(c.button, true);
            for (int i = 0; i < c.ticks; ++i) d.repeatHeldButtons();
            d.setHeldDown(c.button, false);
            d.repeatHeldButtons();  // let go: the next hold starts from step 0 again
        }
        EXPECT_EQ(d.text(c.edit), c.to);
    }
    // Each step starts from the value shown: 1.0001 (four places) + 0.000264.
    EXPECT_NEAR(test::panelReceiver().state().iqGain, 1.000364, 1e-6);

    // The 200 ms timer does the same by itself.
    d.setText(kConfigGain, "1.0000");
    d.setHeldDown(kConfigGainUp, true);
    EXPECT_TRUE(test::pumpUntil([&] { return d.text(kConfigGain) != "1.0000"; }, 3000));
    d.setHeldDown(kConfigGainUp, false);
}

// The repeat timer makes the dialog the active window only while a hold-to-repeat button
// is held: the main window keeps the keyboard otherwise, and an open list of the dialog
// stays open and in front.
TEST_F(ConfigurationDialogTest, ActivatesItselfOnlyWhileAButtonRepeats) {
    ConfigurationDialog& d = open();
    mainWindow.show(SW_SHOWNORMAL);
    mainWindow.bringToFront();
    ASSERT_TRUE(test::pumpUntil([&] { return !d.isActive(); }));
    test::pumpUntil([] { return false; }, 500);  // two ticks of the repeat timer
    EXPECT_FALSE(d.isActive()) << "the main window lost the keyboard";

    d.setHeldDown(kConfigPhaseUp, true);
    EXPECT_TRUE(test::pumpUntil([&] { return d.isActive(); }, 1000));
    d.setHeldDown(kConfigPhaseUp, false);

    d.showList(kConfigSoundOut1, true);
    ASSERT_TRUE(d.isListOpen());
    d.setHeldDown(kConfigGainUp, true);
    test::pumpUntil([] { return false; }, 500);
    d.setHeldDown(kConfigGainUp, false);
    EXPECT_TRUE(d.isListOpen()) << "the dialog came up over its own list";
    d.showList(kConfigSoundOut1, false);
}

TEST_F(ConfigurationDialogTest, InfoRequestShowsTheReceiversIdentityBlock) {
    addReceiver();
    test::panelReceiver().setSampleRate(48000);
    devices.soundInDevice = receiver;
    devices.soundOutDevices[0] = test::deviceNumberNamed("Virtual output");
    devices.soundOutDevices[2] = receiver;
    devices.waveInDeviceCount = soundDeviceCount();
    devices.waveOutDeviceCount = soundDeviceCount();
    AudioIn in(nullptr, panel->receiver.params(), nullptr, nullptr);
    USBlink link(nullptr, [&in] { in.PostTuningReset(); });
    PushReceivedPort<USBlink> replies(link);
    in.setLink(&replies);
    ASSERT_TRUE(in.Start(devices));
    ASSERT_TRUE(link.startLink(devices));

    open(&link).click(kConfigInfoRequest);
    EXPECT_EQ(dialog->text(kConfigInfoText), "INFO request") << "the dialog does not wait for the answer";
    ASSERT_TRUE(test::pumpUntil([&] { return dialog->text(kConfigInfoText) != "INFO request"; }, 3000));
    EXPECT_EQ(dialog->text(kConfigInfoText), "5132313001070003345153020000BB80");
    EXPECT_TRUE(dialog->textFits(kConfigInfoText)) << "the whole identity shows";
    in.Stop();
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ConfigurationDialogTest, InfoRequestWithoutAnswerFails) {
    USBlink silent(nullptr, {});  // never started: the request is not even sent
    const auto start = std::chrono::steady_clock::now();
    open(&silent).click(kConfigInfoRequest);
    EXPECT_EQ(dialog->text(kConfigInfoText), "INFO request");
    ASSERT_TRUE(test::pumpUntil([&] { return dialog->text(kConfigInfoText) != "INFO request"; }, 3000));
    EXPECT_EQ(dialog->text(kConfigInfoText), "ATM info failed");
    EXPECT_GE(std::chrono::steady_clock::now() - start, 1900ms);
}

// An answer that comes after its dialog closed is not shown, not even by the dialog that
// opens next.
TEST_F(ConfigurationDialogTest, ALateAnswerFindsNoDialog) {
    USBlink silent(nullptr, {});
    open(&silent).click(kConfigInfoRequest);
    closeConfiguration();
    ConfigurationDialog& again = open(&silent);
    const std::string shown = again.text(kConfigInfoText);
    ASSERT_NE(shown, "ATM info failed");
    test::pumpUntil([] { return false; }, 2500);  // the request's 2 s are over
    EXPECT_EQ(again.text(kConfigInfoText), shown);
}

TEST_F(ConfigurationDialogTest, ClosingInAnyWayAsksForTheAudioRestart) {
    struct Way {
        const char* name;
        void (*close)(ConfigurationDialog&);
    };
    const Way ways[] = {
        {"OK", [](ConfigurationDialog& d) { d.click(kConfigOk); }},
        {"Cancel", [](ConfigurationDialog& d) { d.click(kConfigCancel); }},
        {"close box", [](ConfigurationDialog& d) { d.close(); }},
        {"Escape", [](ConfigurationDialog& d) {
             d.bringToFront();
             processPendingMessages();
             d.setFocus(kConfigCenterFreq);
             pressKey(VK_ESCAPE);
         }},
    };
    size_t restarts = 0;
    for (const Way& w : ways) {
        SCOPED_TRACE(w.name);
        w.close(open());
        processPendingMessages();
        EXPECT_EQ(configurationDialog(), nullptr);
        EXPECT_EQ(commandsPosted(command::kRestartAudio), ++restarts);
    }
    // One dialog at a time: asking again brings the open one forward.
    ConfigurationDialog& first = open();
    EXPECT_EQ(&open(), &first);
}

TEST_F(ConfigurationDialogTest, FirstStartClearsAndSavesTheFlagHoldsProcessingAndOpens) {
    AudioIn in(nullptr, panel->receiver.params(), nullptr, nullptr);
    options.configureAtStart = 1;
    std::vector<int32_t> flagWhenSaved;
    const auto save = [&] { flagWhenSaved.push_back(options.configureAtStart); };
    ConfigurationDialog* shown = configureAtFirstStart(instanceHandle, &mainWindow, *panel, nullptr, in, options, devices, save);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(configurationDialog(), shown);
    EXPECT_TRUE(shown->isVisible(kConfigOk));
    EXPECT_EQ(options.configureAtStart, 0);
    EXPECT_FALSE(in.chain().processingOn());
    // Saved at once, with the flag already cleared.
    EXPECT_EQ(flagWhenSaved, std::vector<int32_t>{0});

    shown->click(kConfigCancel);
    EXPECT_EQ(configureAtFirstStart(instanceHandle, &mainWindow, *panel, nullptr, in, options, devices, save), nullptr);
    EXPECT_EQ(flagWhenSaved.size(), 1u) << "not due again: nothing saved";
}

} // namespace
} // namespace kv
