#pragma once
// A capture-and-playback virtual sound device known only by its name, for tests that make
// device lists of their own.

#include "platform/sound/VirtualDevice.h"

#include <string>
#include <utility>

namespace kv::test {

class NamedDevice : public VirtualDevice {
public:
    explicit NamedDevice(std::string name) : name_(std::move(name)) {}
    std::string name() const override { return name_; }
    int inputChannels() const override { return 2; }
    int outputChannels() const override { return 2; }
    bool supportsRate(int) const override { return true; }

private:
    std::string name_;
};

} // namespace kv::test
