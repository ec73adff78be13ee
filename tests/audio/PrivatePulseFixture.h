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
        KV_START_PRIVATE_PULSE_OR_SKIP(server_);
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
