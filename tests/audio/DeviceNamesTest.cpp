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

SoundDeviceChoice devices;  // the devices the sets open; fresh for every test

using test::NamedDevice;

class DeviceNamesTest : public ::testing::Test {
protected:
    void SetUp() override {
        setDefaults(settings);
        devices = {};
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
    devices.soundInDevice = at("USB  Q210 (simulated)");
    devices.soundOutDevices[0] = at("pulse");
    devices.soundOutDevices[1] = at("Line in");
    devices.soundOutDevices[2] = at("USB  Q210 (simulated)");
    rememberDeviceNames(devices);
    EXPECT_EQ(extraSettings.get("sound.in"), "USB  Q210 (simulated)");
    EXPECT_EQ(extraSettings.get("sound.out1"), "pulse");
    EXPECT_EQ(extraSettings.get("sound.out2"), "Line in");
    EXPECT_EQ(extraSettings.get("sound.link"), "USB  Q210 (simulated)");

    // Another start: the same devices in another order, and one more.
    list({"HDMI", "USB  Q210 (simulated)", "Line in", "pulse"});
    devices.waveInDeviceCount = devices.waveOutDeviceCount = 1;  // remembered for another list
    const Outcome outcome = chooseDevicesByName(devices);
    EXPECT_TRUE(outcome.notices().empty());
    EXPECT_EQ(devices.soundInDevice, at("USB  Q210 (simulated)"));
    EXPECT_EQ(devices.soundOutDevices[0], at("pulse"));
    EXPECT_EQ(devices.soundOutDevices[1], at("Line in"));
    EXPECT_EQ(devices.soundOutDevices[2], at("USB  Q210 (simulated)"));
    EXPECT_EQ(devices.waveInDeviceCount, soundDeviceCount());  // the automatic choice keeps them
    EXPECT_EQ(devices.waveOutDeviceCount, soundDeviceCount());

    // A start without the sound server: "pulse" is gone. The receiver is still found, OUT 1
    // keeps its place and the automatic choice, and one box names what is missing.
    list({"USB  Q210 (simulated)", "Line in"});
    const int32_t out1Before = devices.soundOutDevices[0];
    devices.waveOutDeviceCount = 1;
    const Outcome without = chooseDevicesByName(devices);
    ASSERT_EQ(without.notices().size(), 1u);
    EXPECT_NE(without.notices()[0].text.find("Sound out device OUT 1: \"pulse\""), std::string::npos)
        << without.notices()[0].text;
    EXPECT_EQ(without.notices()[0].caption, "Sound devices");
    EXPECT_TRUE(without.ok());
    EXPECT_EQ(devices.soundInDevice, at("USB  Q210 (simulated)"));
    EXPECT_EQ(devices.soundOutDevices[2], at("USB  Q210 (simulated)"));
    EXPECT_EQ(devices.soundOutDevices[1], at("Line in"));
    EXPECT_EQ(devices.soundOutDevices[0], out1Before);
    EXPECT_EQ(devices.waveOutDeviceCount, 1);  // chosen afresh, as without names
    EXPECT_EQ(extraSettings.get("sound.out1"), "pulse");  // kept for when it is back

    // The server is back: everything where the user put it.
    list({"pulse", "Line in", "USB  Q210 (simulated)"});
    EXPECT_TRUE(chooseDevicesByName(devices).notices().empty());
    EXPECT_EQ(devices.soundOutDevices[0], at("pulse"));
}

// Two devices of one name: the one at the kept place stays; without names nothing moves.
TEST_F(DeviceNamesTest, SameNameKeepsItsPlaceAndNoNamesChangeNothing) {
    list({"USB Audio", "USB Audio"});
    const int second = at("USB Audio") + 1;
    devices.soundOutDevices[0] = second;
    rememberDeviceNames(devices);
    EXPECT_TRUE(chooseDevicesByName(devices).notices().empty());
    EXPECT_EQ(devices.soundOutDevices[0], second);

    extraSettings = ExtraSettings{};
    devices.soundInDevice = 5;
    devices.waveInDeviceCount = 1;
    EXPECT_TRUE(chooseDevicesByName(devices).notices().empty());
    EXPECT_EQ(devices.soundInDevice, 5);
    EXPECT_EQ(devices.waveInDeviceCount, 1);
}

} // namespace
} // namespace kv
