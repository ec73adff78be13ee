// The system information text against a fixed machine and device list, its limit, the
// dialog that shows it growing, and "Save file".

#include "dialogs/SystemInformation.h"

#include "platform/dialog/Dialog.h"
#include "platform/system/SystemInfo.h"
#include "resources/dialogs/SysDialog.h"
#include "tests/platform/gui/GuiTestSupport.h"
#include "tests/settings/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <sstream>

namespace kv {
namespace {

// A channel count of 0 means the device does not work in that direction, and the text then leaves
// it out of that list.
struct FakeDevice {
    const char* name;
    int inputChannels;
    int outputChannels;
};

// Device 0: a mono microphone; 1: a stereo card for both directions; 2: playback only.
SystemDescription fixedMachine(std::vector<FakeDevice> devices, int inputs, int outputs) {
    SystemDescription d;
    d.computerName = "shack-pc";
    // The text joins model and stepping as two hex digits each: 158 is 9e and 10 is 0a, giving
    // "9e0a". The family stays decimal.
    d.processor = {"GenuineIntel", "x86_64", 6, 158, 10};
    // This comes to 8191.375 MB, and the expected text says 8192, so cutting off the fraction
    // would fail the test.
    d.memoryBytes = 8ull * 1024 * 1024 * 1024 - 655360;  // the first 640 KiB not reported
    d.kernel = {"Linux", "6.1.0-18-amd64", "#1 SMP Debian"};
    d.soundLibrary = {"PortAudio", 19, 7};
    // The counts are given apart from the device list, so a test can announce a device whose
    // capabilities cannot be read.
    d.inputDeviceCount = inputs;
    d.outputDeviceCount = outputs;
    // Captures the list by value, because the description is used after this function's parameter
    // is gone.
    d.deviceCaps = [devices](int i, SoundDirection dir, SoundDeviceCaps& caps) {
        if (i < 0 || i >= static_cast<int>(devices.size())) return false;
        caps.name = devices[i].name;
        caps.channels = dir == SoundDirection::Input ? devices[i].inputChannels : devices[i].outputChannels;
        // Printed in decimal: 0x1307 is 4096 + 768 + 7 = 4871.
        caps.driverVersion = 0x1307;
        return true;
    };
    return d;
}

// Builds the text without a dialog, in the order of its sections: the clock line stands between
// the machine lines and the memory line. The dialog test compares its window with this result.
std::string fullText(const SystemDescription& d, ClockMeasurement clock) {
    SystemInformationText text;
    appendMachineLines(text, d);
    appendClockLine(text, clock);
    appendMemoryAndDeviceLines(text, d);
    return text.text();
}

// Three devices are announced for each direction, but each heading counts just the two that have
// channels there. The mono microphone gets a warning in place of its mode line, and library
// version 19, 7 is written with a two-digit minor number, 19.07.
TEST(SystemInformationText, DescribesTheMachineLineByLine) {
    const SystemDescription d = fixedMachine({{"USB mic", 1, 0}, {"HDA Intel PCH", 2, 2}, {"HDMI", 0, 2}}, 3, 3);
    EXPECT_EQ(fullText(d, {2904, 2903}),
              "Computer Name\tshack-pc\r\n"
              "\r\n"
              "CPU \tGenuine Intel\r\n"
              "CPU \tFamily 6 Model&Step 9e0a\r\n"
              "Speed \tMeasure: \t 2904 \u00F7 2903 MHz\r\n"
              "Memory \t8192 MB\r\n"
              "OS \tLinux\r\n"
              "\t6.1.0-18-amd64\r\n"
              "\t#1 SMP Debian\r\n"
              "PortAudio \t19.07\r\n"
              "\r\n"
              "Sound input device \t 2\r\n"  // the devices listed: 0 and 1
              "device 0 \t\tUSB mic\r\n"
              "  Manufacturer \tUnknown\r\n"
              "  driver version\t4871\r\n"
              "  device\tWARNING\tmono \r\n"
              "device 1 \t\tHDA Intel PCH\r\n"
              "  Manufacturer \tUnknown\r\n"
              "  driver version\t4871\r\n"
              "  mode\t\tstereo \r\n"
              "\r\n"
              "Sound output device \t 2\r\n"
              "device 1 \t\tHDA Intel PCH\r\n"
              "  Manufacturer \tUnknown\r\n"
              "  driver version\t4871\r\n"
              "  mode\t\tstereo \r\n"
              "device 2 \t\tHDMI\r\n"
              "  Manufacturer \tUnknown\r\n"
              "  driver version\t4871\r\n"
              "  mode\t\tstereo \r\n");
}

TEST(SystemInformationText, OtherVendorsNoOutputsAndUnreadableDevices) {
    SystemDescription d = fixedMachine({{"USB mic", 1, 0}}, 2, 0);  // device 1 is not there
    // Model 33 is hex 21 and stepping 2 is 02, hence "2102", while family 25 is printed as it is.
    d.processor = {"AuthenticAMD", "x86_64", 25, 33, 2};
    const std::string text = fullText(d, {0, 0});
    EXPECT_NE(text.find("CPU \tAuthenticAMD\r\nCPU \tFamily 25 Model&Step 2102\r\n"), std::string::npos);
    // Two inputs are announced, but reading device 1 fails, so the heading counts one and no line
    // names the other.
    EXPECT_NE(text.find("Sound input device \t 1\r\ndevice 0 \t\tUSB mic\r\n"), std::string::npos);
    EXPECT_EQ(text.find("device 1"), std::string::npos);
    EXPECT_TRUE(text.ends_with("\r\nSound output device \t 0\r\n")) << text;

    d.processor = {"", "aarch64", 0, 0, 0};
    EXPECT_NE(fullText(d, {0, 0}).find("CPU \tArchitecture\taarch64\r\n"), std::string::npos);
}

TEST(SystemInformationText, ManyDevicesAllFitAndTheLimitIsNeverPassed) {
    std::vector<FakeDevice> devices(120, FakeDevice{"hw:CARD=Generic,DEV=0 HD-Audio Generic ALC1220 Analog", 2, 2});
    const std::string text = fullText(fixedMachine(devices, 120, 120), {1, 1});
    EXPECT_GT(text.size(), 1024u);
    // The first and last positions differ only if the line occurs at least twice. Were it missing,
    // both searches would return npos and the check would fail.
    EXPECT_NE(text.find("device 119 \t\thw:CARD"), text.rfind("device 119 \t\thw:CARD"));  // both directions
    EXPECT_TRUE(text.ends_with("  mode\t\tstereo \r\n"));

    // The limit is in bytes: "Speed " takes 6 and two signs of two bytes take the other 4. After
    // that "more" adds nothing, yet onGrow still runs, which is why the last entry repeats. It
    // receives the whole text, not the piece added.
    SystemInformationText small(10);
    std::vector<std::string> seen;
    small.onGrow = [&](const std::string& all) { seen.push_back(all); };
    small.append("Speed ");
    small.append("\u00F7\u00F7\u00F7");  // two bytes each: only the first two whole ones fit
    small.append("more");
    EXPECT_EQ(small.text(), "Speed \u00F7\u00F7");
    EXPECT_EQ(seen, (std::vector<std::string>{"Speed ", "Speed \u00F7\u00F7", "Speed \u00F7\u00F7"}));
}

TEST(SystemInformationText, ParsesTheFirstProcessorOfCpuInfo) {
    // The second processor has other values, so reading on past the first would show. "model name"
    // follows "model" and must not be taken for it, or 158 would be lost.
    const ProcessorId p = parseCpuInfo(
        "processor\t: 0\nvendor_id\t: GenuineIntel\ncpu family\t: 6\nmodel\t\t: 158\n"
        "model name\t: Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz\nstepping\t: 10\n\n"
        "processor\t: 1\nvendor_id\t: OtherVendor\ncpu family\t: 9\nmodel\t\t: 1\nstepping\t: 1\n");
    EXPECT_EQ(p.vendor, "GenuineIntel");
    EXPECT_EQ(p.family, 6);
    EXPECT_EQ(p.model, 158);
    EXPECT_EQ(p.stepping, 10);
}

TEST(SystemInformationText, ClockMeasuredBothWaysAgrees) {
    const ClockMeasurement m = measureProcessorClock();
    // Guards the division below against a zero divisor.
    ASSERT_GT(m.againstCounterMhz, 0u);
    // Two independent measurements of one clock, each over hundreds of milliseconds.
    const double ratio = static_cast<double>(m.againstTimerMhz) / static_cast<double>(m.againstCounterMhz);
    // Allows 5% either way: 3000 against 2900 MHz gives 1.034 and passes, 3200 against 3000 gives
    // 1.067 and fails.
    EXPECT_GT(ratio, 0.95);
    EXPECT_LT(ratio, 1.05);
}

class SystemInformationDialogTest : public ::testing::Test {
protected:
    void SetUp() override { test::ensureGuiApplication(); }
    // Closes a dialog that a test left open, then handles the messages still waiting, so the next
    // test starts with none.
    void TearDown() override {
        closeSystemInformation();
        processPendingMessages();
    }
    test::TempFolder folder;
};

TEST_F(SystemInformationDialogTest, ShowsTheTextAsItGrowsAndSavesExactlyWhatItShows) {
    const SystemDescription d = fixedMachine({{"USB mic", 1, 0}, {"HDA Intel PCH", 2, 2}}, 2, 2);
    // Holds the measurement back until the test has seen the unfinished text. The measurement has
    // to run on another thread: on this one the wait would never end, as set_value comes later
    // here.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    Dialog* dialog = openSystemInformation(kSysInfoDialog, d, [released] {
        released.wait();
        return ClockMeasurement{3000, 2999};
    });
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->title(), "System Information");
    // While the clock is being measured, the lines before it are there already.
    processPendingMessages();
    EXPECT_EQ(dialog->text(kSysInfoText),
              "Computer Name\tshack-pc\r\n\r\nCPU \tGenuine Intel\r\nCPU \tFamily 6 Model&Step 9e0a\r\n");
    release.set_value();
    ASSERT_TRUE(test::pumpUntil([&] { return dialog->text(kSysInfoText).ends_with("stereo \r\n"); }));
    const std::string shown = dialog->text(kSysInfoText);
    EXPECT_EQ(shown, fullText(d, {3000, 2999}));

    dialog->click(kSysInfoSave);
    // Save closes the dialog at once, with no message loop in between, unlike OK, whose close is
    // posted.
    EXPECT_EQ(systemInformationDialog(), nullptr);
    // Binary mode keeps the \r\n line ends as they are in the file, so the comparison is byte for
    // byte.
    std::ifstream saved("KvSysInfo.txt", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(saved), {}), shown);
}

// A kernel whose version is long (a reproducible build's date) and long device names
// still show every line whole, without a line wrapped onto the next.
TEST_F(SystemInformationDialogTest, LongLinesAreShownWithoutWrapping) {
    SystemDescription d = fixedMachine({{"USB  Q210 (simulated)", 2, 2}, {"Virtual output", 0, 2}}, 2, 2);
    // The version string is the long line here; it has to fit the text control's width.
    d.kernel = {"Linux", "7.3.0-fc-v793", "#1 SMP PREEMPT_DYNAMIC Tue Jan  1 00:00:00 UTC 1980"};
    Dialog* dialog = openSystemInformation(kSysInfoDialog, d, [] { return ClockMeasurement{2904, 2903}; });
    ASSERT_NE(dialog, nullptr);
    dialog->show(SW_SHOWNORMAL);
    ASSERT_TRUE(test::pumpUntil([&] { return dialog->text(kSysInfoText).ends_with("stereo \r\n"); }));
    EXPECT_TRUE(dialog->textFits(kSysInfoText)) << dialog->text(kSysInfoText);
}

TEST_F(SystemInformationDialogTest, OkClosesAndAnOpenDialogIsBroughtToTheFront) {
    const SystemDescription d = fixedMachine({}, 0, 0);
    auto instant = [] { return ClockMeasurement{1, 1}; };
    Dialog* first = openSystemInformation(kSysInfoDialog, d, instant);
    ASSERT_NE(first, nullptr);
    // The second request returns the dialog already open instead of making another.
    EXPECT_EQ(openSystemInformation(kSysInfoDialog, d, instant), first);
    first->click(kSysInfoOk);
    EXPECT_NE(systemInformationDialog(), nullptr);  // the close is posted
    ASSERT_TRUE(test::pumpUntil([] { return systemInformationDialog() == nullptr; }));
    // Only Save writes the file; closing with OK must leave none behind.
    EXPECT_FALSE(std::ifstream("KvSysInfo.txt").good());
}

} // namespace
} // namespace kv
