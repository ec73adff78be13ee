/*
 * Keeps one receiver, one recording link and one panel for the whole test program, and rebuilds
 * the panel on request. freshPanel() must run before the other accessors, as panelTunedHz() and
 * panelCenterHz() dereference the panel. References to an earlier panel end with the next call.
 */
#include "PanelFixture.h"

#include "panel/FrontPanel.h"
#include "tests/support/ReceiverFromRecord.h"
#include "settings/SettingsRecord.h"

#include <memory>

namespace kv::test {

namespace {

class RecordingLink : public ReceiverTuning {
public:
    void tuneReceiver(int32_t loHz, bool force) override { sent.push_back({loHz, force}); }
    std::vector<SentTuning> sent;
};

RecordingLink link;
SoundDeviceChoice devices;  // with a link device: the panel sends its tunings
Receiver receiver;  // the panel's (it outlives it)
std::unique_ptr<FrontPanel> panel;

} // namespace

FrontPanel& freshPanel() {
    setDefaults(settings);
    settings.sampleRate = 48000;
    settings.inputMode = 0;
    settings.tunedHz = 7000000;
    settings.centerHz = 7000000;
    // The old panel goes before the receiver it refers to is reloaded.
    panel.reset();
    loadFromRecord(receiver);
    panel = std::make_unique<FrontPanel>(receiver, nullptr, &link, nullptr, nullptr);
    panel->displaySpanHz = 48000;
    devices = SoundDeviceChoice{};
    devices.soundOutDevices[2] = 0;
    panel->devices = &devices;
    // Cleared last, so tests see only tunings sent after the setup.
    link.sent.clear();
    return *panel;
}

std::vector<SentTuning>& sentTunings() { return link.sent; }
int32_t panelTunedHz() { return panel->filter.tunedHz; }
Receiver& panelReceiver() { return receiver; }
int32_t panelCenterHz() { return panel->filter.centerHz; }

} // namespace kv::test
