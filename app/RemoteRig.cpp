/*
 * Bridges the rig-control server's thread and the GUI thread. Reads are answered from a locked
 * copy of the state, while changes are posted to the GUI thread, applied to the panel and
 * receiver, and then answered through the callback. rigStateOf translates button positions into
 * decibels for the server.
 */
#include "app/RemoteRig.h"

#include <algorithm>
#include <cmath>

#include "app/MainController.h"
#include "dialogs/FrequencyTuning.h"
#include "dsp/Modes.h"
#include "platform/gui/Application.h"
#include "remote/RigctlProtocol.h"
#include "receiver/ModeDefaults.h"

namespace kv {

RemoteOptions remoteOptions;

namespace {

constexpr int kIfGainDb[] = {-10, 0, 20, 40};        // the IF gain button's steps
constexpr int kAttenuatorDb[] = {0, 10, 20};         // the attenuator button's steps

} // namespace

RemoteRig::RemoteRig(MainController& controller) : controller_(controller) {}

void RemoteRig::publish(const RigState& state) {
    std::lock_guard<std::mutex> hold(lock_);
    state_ = state;
}

RigState RemoteRig::state() const {
    std::lock_guard<std::mutex> hold(lock_);
    return state_;
}

void RemoteRig::apply(const RigRequest& request, std::function<void(int)> done) {
    // The posted call may run after this object is gone, so it captures the weak flag and the
    // controller pointer but not this. Once alive_ is destroyed the flag expires and the pointer
    // is not used.
    std::weak_ptr<bool> alive = alive_;
    MainController* controller = &controller_;
    postToGuiThread([alive, controller, request, done = std::move(done)] {
        if (alive.expired()) return;  // the program is closing: the server answers the time-out
        done(applyRigRequest(*controller, request));
    });
}

RigState rigStateOf(const ReceiverState& r, int sMeterLevel) {
    RigState s;
    s.frequencyHz = r.tuning.tunedHz;
    s.mode = r.mode;
    // With both sidebands an upper edge of 3000 gives 6000 Hz; otherwise edges of 300 and 2800
    // give 2500.
    s.passbandHz = static_cast<int32_t>(coversBothSidebands(s.mode) ? 2.0 * r.upperEdgeHz : r.upperEdgeHz - r.lowerEdgeHz);
    s.strengthDb = std::clamp(sMeterLevel, 0, 110) - 54;
    s.volume = r.volume;
    // The clamps keep an out-of-range position inside the tables; position 2 reports 20 dB.
    s.attenuatorDb = kAttenuatorDb[std::clamp(r.attenuator, 0, 2)];
    s.ifGainDb = kIfGainDb[std::clamp(r.ifGain, 0, 3)];
    return s;
}

int applyRigRequest(MainController& c, const RigRequest& r) {
    switch (r.kind) {
    case RigRequest::Kind::Frequency:
        // Checked before the cast to 32 bits below. A refusal returns without repainting or
        // publishing.
        if (r.frequencyHz < rigctl::kMinFrequencyHz || r.frequencyHz > rigctl::kMaxFrequencyHz)
            return -rigctl::kInvalid;
        tuneToHz(c.panel, static_cast<int32_t>(r.frequencyHz));
        break;
    case RigRequest::Kind::Mode:
        // As the panel's mode buttons: the mode's filter box, a width it cannot hold fitted in.
        if (!c.interaction.chooseMode(r.mode, r.passbandHz).applied()) return -rigctl::kInvalid;
        break;
    case RigRequest::Kind::Volume:
        c.setVolume(c.receiver.setVolume(r.volume).value);
        c.drawVolumeSlider();
        break;
    case RigRequest::Kind::Attenuator:
        // Decibels to button position: 20 becomes 2, and integer division turns 15 into 1.
        c.interaction.chooseAttenuator(r.attenuatorDb / 10);
        break;
    }
    c.paintPanel();
    // Comes before the return, so the new state is published before apply sends its answer.
    c.publishRigState();
    return 0;
}

} // namespace kv
