/*
 * Takes one snapshot of what the receive chain needs, part from the settings and part from the
 * panel. Tuning and edges come from the panel's filter, so tune() and the pass-band methods must
 * have run before a change of theirs shows up here.
 */
#include "panel/ReceiverParamsSource.h"

#include <cstring>

#include "panel/FrontPanel.h"
#include "settings/RelaxedAccess.h"
#include "settings/SettingsRecord.h"

namespace kv {

ReceiverParams receiverParams(const FrontPanel& panel) {
    ReceiverParams p;
    p.mode = relaxedLoad(settings.mode);
    p.sampleRate = relaxedLoad(settings.sampleRate);
    p.inputMode = relaxedLoad(settings.inputMode);
    p.tunedHz = relaxedLoad(panel.filter.tunedHz);
    p.centerHz = relaxedLoad(panel.filter.centerHz);
    p.upperEdgeHz = relaxedLoad(panel.filter.upperEdgeHz);
    p.lowerEdgeHz = relaxedLoad(panel.filter.lowerEdgeHz);
    p.bandwidthHz = relaxedLoad(settings.bandwidthHz);
    p.agcMode = relaxedLoad(settings.agcMode);
    p.noiseBlanker = relaxedLoad(settings.noiseBlanker);
    p.autoIqBalance = relaxedLoad(settings.autoIqBalance);
    p.iqSampleDelay = relaxedLoad(settings.iqSampleDelay);
    p.iqGain = relaxedLoad(settings.iqGain);
    p.iqPhaseDeg = relaxedLoad(settings.iqPhaseDeg);
    p.txMute = relaxedLoad(settings.txMute);
    p.auxIqXY = relaxedLoad(settings.auxIqXY);
    p.auxIqTime = relaxedLoad(settings.auxIqTime);
    p.outputLevel = relaxedLoad(settings.outputLevel);
    p.levelOffsetDb = relaxedLoad(panel.ifGainRefDb);
    // The response is copied whole, so a later filter design does not alter parameters already
    // gathered.
    std::memcpy(p.filterResponse, panel.filter.filterResponse, sizeof p.filterResponse);
    return p;
}

} // namespace kv
