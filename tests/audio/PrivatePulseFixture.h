#pragma once
// Buffer-set tests against a private PulseAudio server (see PrivatePulseServer.h): the
// server runs for each test, and the device list is read again around it. Without
// pulseaudio the tests skip, except in CI, where they fail.

#include "platform/sound/SoundDevices.h"
#include "tests/audio/BufferSetFixture.h"
#include "tests/audio/PrivatePulseServer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace kv::test {

class PrivatePulseTest : public BufferSetTest {
protected:
    void SetUp() override {
        BufferSetTest::SetUp();
        std::string why;
        if (!server_.start(why)) {
            const char* ci = std::getenv("CI");
            if (ci != nullptr && std::string(ci) == "true")
                FAIL() << "a private PulseAudio server must run in CI: " << why;
            GTEST_SKIP() << "no private PulseAudio server could be started: " << why;
        }
        refreshSoundDevices();
    }
    void TearDown() override {
        server_.stop();
        refreshSoundDevices();
        BufferSetTest::TearDown();
    }

    PrivatePulseServer server_;
};

} // namespace kv::test
