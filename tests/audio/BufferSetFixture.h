#pragma once
// Settings and devices for tests of the wave buffer sets: the live settings record starts
// from its defaults at 48000 Hz and is put back afterwards; the device choice starts fresh.

#include "audio/DeviceChoice.h"
#include "settings/SettingsRecord.h"

#include <gtest/gtest.h>

namespace kv::test {

class BufferSetTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = settings;
        setDefaults(settings);
        settings.sampleRate = 48000;
    }
    void TearDown() override { settings = saved_; }

    SoundDeviceChoice devices;  // the devices the sets open

private:
    SettingsRecord saved_{};
};

} // namespace kv::test
