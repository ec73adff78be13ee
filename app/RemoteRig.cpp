#include "app/RemoteRig.h"

#include <algorithm>
#include <cmath>

#include "app/MainController.h"
#include "dialogs/FrequencyTuning.h"
#include "dsp/Modes.h"
#include "platform/gui/Application.h"
#include "remote/RigctlProtocol.h"
#include "settings/RelaxedAccess.h"
#include "settings/SettingsRecord.h"

namespace kv {

RemoteOptions remoteOptions;

namespace {

constexpr int kIfGainDb[] = {-10, 0, 20, 40};        // the IF gain button's steps
constexpr int kAttenuatorDb[] = {0, 10, 20};         // the attenuator button's steps

bool bothSidebands(int mode) {
    return mode == kModeFm || mode == kModeAm || mode == kModeAmSync || mode == kModeCquam;
}

} // namespace

PassbandEdges fitPassbandToFilterBox(PassbandEdges edges, int32_t spanHz, int boxPixels, bool fromCarrier) {
    const double span = std::max<int32_t>(spanHz, 1);
    // The narrowest band the box can show: one of its pixels, at least 1 Hz.
    const double step = std::min(span, std::max(1.0, std::ceil(span / std::max(boxPixels, 1))));
    const double lower = fromCarrier ? 0.0 : std::clamp(edges.lowerHz, 0.0, span - step);
    const double upper = std::clamp(edges.upperHz, lower + step, span);
    return {upper, lower};
}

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
    std::weak_ptr<bool> alive = alive_;
    MainController* controller = &controller_;
    postToGuiThread([alive, controller, request, done = std::move(done)] {
        if (alive.expired()) return;  // the program is closing: the server answers the time-out
        done(applyRigRequest(*controller, request));
    });
}

RigState rigStateOf(const FrontPanel& panel, int sMeterLevel) {
    RigState s;
    s.frequencyHz = relaxedLoad(settings.tunedHz);
    s.mode = relaxedLoad(settings.mode);
    const double upper = relaxedLoad(panel.filter.upperEdgeHz);
    const double lower = relaxedLoad(panel.filter.lowerEdgeHz);
    s.passbandHz = static_cast<int32_t>(bothSidebands(s.mode) ? 2.0 * upper : upper - lower);
    s.strengthDb = std::clamp(sMeterLevel, 0, 110) - 54;
    s.volume = std::clamp(relaxedLoad(settings.volume), 0.0, 1.0);
    const int att = relaxedLoad(settings.attenuator);
    s.attenuatorDb = att >= 0 && att <= 2 ? kAttenuatorDb[att] : 0;
    const int gain = relaxedLoad(settings.ifGain);
    s.ifGainDb = gain >= 0 && gain <= 3 ? kIfGainDb[gain] : 0;
    return s;
}

int applyRigRequest(MainController& c, const RigRequest& r) {
    switch (r.kind) {
    case RigRequest::Kind::Frequency:
        if (r.frequencyHz < rigctl::kMinFrequencyHz || r.frequencyHz > rigctl::kMaxFrequencyHz)
            return -rigctl::kInvalid;
        tuneToHz(c.panel, static_cast<int32_t>(r.frequencyHz));
        break;
    case RigRequest::Kind::Mode: {
        c.interaction.chooseMode(r.mode, r.passbandHz);
        const ModeBandwidth bw = bandwidthForMode(r.mode);
        relaxedStore(settings.bandwidthHz, bw.bandwidthHz);
        c.bandwidthGroup.mark(bw.command);
        // A width from the network gets the limits of a band dragged in the filter box.
        const PassbandEdges asked{relaxedLoad(c.panel.filter.upperEdgeHz), relaxedLoad(c.panel.filter.lowerEdgeHz)};
        const PassbandEdges fitted = fitPassbandToFilterBox(asked, bw.bandwidthHz, c.panel.layout().filterRect.width() - 1,
                                                            r.mode == kModeFm || r.mode == kModeAm || r.mode == kModeAmSync);
        if (fitted.upperHz != asked.upperHz || fitted.lowerHz != asked.lowerHz) {
            relaxedStore(c.panel.filter.upperEdgeHz, fitted.upperHz);
            relaxedStore(c.panel.filter.lowerEdgeHz, fitted.lowerHz);
            c.panel.BuildPassbandTable();
            c.panel.DesignFilterMask();
        }
        break;
    }
    case RigRequest::Kind::Volume:
        relaxedStore(settings.volume, std::clamp(r.volume, 0.0, 1.0));
        c.setVolume(relaxedLoad(settings.volume));
        c.drawVolumeSlider();
        break;
    case RigRequest::Kind::Attenuator:
        c.interaction.chooseAttenuator(r.attenuatorDb / 10);
        break;
    }
    c.paintPanel();
    c.publishRigState();
    return 0;
}

} // namespace kv
