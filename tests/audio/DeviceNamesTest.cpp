// The configuration's sound devices by name: a list that is shorter or in another order
// at the next start opens the devices the user chose, wherever they are now; a device
// that is gone is said once and the places are used as before.

#include "audio/DeviceNames.h"

#include "platform/sound/SoundDevices.h"
#include "platform/sound/VirtualDevice.h"
#include "settings/ExtraSettings.h"
#include "settings/SettingsRecord.h"
#include "tests/support/NamedDevice.h"
#include "tests/support/SoundDeviceLookup.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace kv {
namespace {

using test::NamedDevice;

class DeviceNamesTest : public ::testing::Test {
protected:
    void SetUp() override {
        setDefaults(settings);
        extraSettings = ExtraSettings{};
    }
    void TearDown() override {
        for (const auto& d : devices_) unregisterVirtualDevice(d);
        refreshSoundDevices();
    }
    // The list after the machine's own devices and "Virtual output": these, in this order.
    void list(const std::vector<std::string>& names) {
        for (const auto& d : devices_) unregisterVirtualDevice(d);
        devices_.clear();
        for (const std::string& name : names) {
            devices_.push_back(std::make_shared<NamedDevice>(name));
            registerVirtualDevice(devices_.back());
        }
        refreshSoundDevices();
    }
    static int at(const char* name) { return test::deviceNumberNamed(name); }
    std::vector<std::shared_ptr<VirtualDevice>> devices_;
};

TEST_F(DeviceNamesTest, TheChosenDevicesAreFoundByNameInAReorderedOrShorterList) {
    list({"pulse", "Line in", "USB  Q210 (simulated)"});
    settings.soundInDevice = at("USB  Q210 (simulated)");
    settings.soundOutDevices[0] = at("pulse");
    settings.soundOutDevices[1] = at("Line in");
    settings.soundOutDevices[2] = at("USB  Q210 (simulated)");
    rememberDeviceNames();
    EXPECT_EQ(extraSettings.get("sound.in"), "USB  Q210 (simulated)");
    EXPECT_EQ(extraSettings.get("sound.out1"), "pulse");
    EXPECT_EQ(extraSettings.get("sound.out2"), "Line in");
    EXPECT_EQ(extraSettings.get("sound.link"), "USB  Q210 (simulated)");

    // Another start: the same devices in another order, and one more.
    list({"HDMI", "USB  Q210 (simulated)", "Line in", "pulse"});
    settings.waveInDeviceCount = settings.waveOutDeviceCount = 1;  // remembered for another list
    const Outcome outcome = chooseDevicesByName();
    EXPECT_TRUE(outcome.notices().empty());
    EXPECT_EQ(settings.soundInDevice, at("USB  Q210 (simulated)"));
    EXPECT_EQ(settings.soundOutDevices[0], at("pulse"));
    EXPECT_EQ(settings.soundOutDevices[1], at("Line in"));
    EXPECT_EQ(settings.soundOutDevices[2], at("USB  Q210 (simulated)"));
    EXPECT_EQ(settings.waveInDeviceCount, soundDeviceCount());  // the automatic choice keeps them
    EXPECT_EQ(settings.waveOutDeviceCount, soundDeviceCount());

    // A start without the sound server: "pulse" is gone. The receiver is still found, OUT 1
    // keeps its place and the automatic choice, and one box names what is missing.
    list({"USB  Q210 (simulated)", "Line in"});
    const int32_t out1Before = settings.soundOutDevices[0];
    settings.waveOutDeviceCount = 1;
    const Outcome without = chooseDevicesByName();
    ASSERT_EQ(without.notices().size(), 1u);
    EXPECT_NE(without.notices()[0].text.find("Sound out device OUT 1: \"pulse\""), std::string::npos)
        << without.notices()[0].text;
    EXPECT_EQ(without.notices()[0].caption, "Sound devices");
    EXPECT_TRUE(without.ok());
    EXPECT_EQ(settings.soundInDevice, at("USB  Q210 (simulated)"));
    EXPECT_EQ(settings.soundOutDevices[2], at("USB  Q210 (simulated)"));
    EXPECT_EQ(settings.soundOutDevices[1], at("Line in"));
    EXPECT_EQ(settings.soundOutDevices[0], out1Before);
    EXPECT_EQ(settings.waveOutDeviceCount, 1);  // chosen afresh, as without names
    EXPECT_EQ(extraSettings.get("sound.out1"), "pulse");  // kept for when it is back

    // The server is back: everything where the user put it.
    list({"pulse", "Line in", "USB  Q210 (simulated)"});
    EXPECT_TRUE(chooseDevicesByName().notices().empty());
    EXPECT_EQ(settings.soundOutDevices[0], at("pulse"));
}

// Two devices of one name: the one at the kept place stays; without names nothing moves.
TEST_F(DeviceNamesTest, SameNameKeepsItsPlaceAndNoNamesChangeNothing) {
    list({"USB Audio", "USB Audio"});
    const int second = at("USB Audio") + 1;
    settings.soundOutDevices[0] = second;
    rememberDeviceNames();
    EXPECT_TRUE(chooseDevicesByName().notices().empty());
    EXPECT_EQ(settings.soundOutDevices[0], second);

    extraSettings = ExtraSettings{};
    settings.soundInDevice = 5;
    settings.waveInDeviceCount = 1;
    EXPECT_TRUE(chooseDevicesByName().notices().empty());
    EXPECT_EQ(settings.soundInDevice, 5);
    EXPECT_EQ(settings.waveInDeviceCount, 1);
}

} // namespace
} // namespace kv
