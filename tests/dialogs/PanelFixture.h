#pragma once
// A front panel for the dialog tests over known settings, with a link that records what the
// panel sends.

#include <cstdint>
#include <vector>

namespace kv {
class FrontPanel;
class Receiver;
}

namespace kv::test {

struct SentTuning {
    int32_t loHz;
    bool force;
    friend bool operator==(const SentTuning&, const SentTuning&) = default;
};

// Default settings at 48000 Hz in I/Q stereo mode, 7000000 Hz tuned and centred, a receiver
// control device configured; then a fresh panel over them.
FrontPanel& freshPanel();
std::vector<SentTuning>& sentTunings();
int32_t panelTunedHz();
// The fresh panel's receiver.
Receiver& panelReceiver();
int32_t panelCenterHz();

} // namespace kv::test
