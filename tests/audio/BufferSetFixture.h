#pragma once
// Settings, message boxes and devices for tests of the wave buffer sets: the live settings
// record starts from its defaults at 48000 Hz, every message box is recorded and answered
// with OK, and the record is put back afterwards.

#include "platform/gui/MessageBox.h"
#include "settings/SettingsRecord.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace kv::test {

class BufferSetTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = settings;
        setDefaults(settings);
        settings.sampleRate = 48000;
        setMessageBoxResponder([this](const MessageBoxRequest& request) {
            std::lock_guard<std::mutex> hold(boxLock_);
            boxes_.push_back(request);
            return IDOK;
        });
    }
    void TearDown() override {
        setMessageBoxResponder({});
        settings = saved_;
    }

    std::vector<MessageBoxRequest> boxes() {
        std::lock_guard<std::mutex> hold(boxLock_);
        return boxes_;
    }

private:
    SettingsRecord saved_{};
    std::mutex boxLock_;
    std::vector<MessageBoxRequest> boxes_;
};

} // namespace kv::test
