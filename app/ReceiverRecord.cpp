/*
 * Carries the receiver's state in and out of the settings record and the extra values. Loading
 * goes through the receiver's setters, so a bad value from a file is refused there and reported
 * while the remaining fields still load. Storing copies the state straight out, so after a refusal
 * the next store writes the value the receiver kept, not the refused one.
 */
#include "app/ReceiverRecord.h"

namespace kv {

std::vector<std::string> loadReceiver(const SettingsRecord& r, const ExtraValues& extra,
                                      Receiver& receiver) {
    std::vector<std::string> refused;
    // Collects one line per refused field, the field name followed by the rule it broke, such as
    // "agcMode: " and the rule's text. It never stops the load.
    const auto take = [&refused](const char* field, const auto& result) {
        if (!result.applied()) refused.push_back(std::string(field) + ": " + result.rule);
    };
    take("sampleRate", receiver.setSampleRate(r.sampleRate));
    take("inputMode", receiver.setInputMode(r.inputMode));
    take("referenceTrimHz", receiver.setReferenceTrimHz(r.referenceTrimHz));
    take("referenceSource", receiver.setReferenceSource(r.referenceSource));
    // The pass band is not kept: a mode starts with its own.
    take("mode", receiver.setMode(r.mode));
    take("bandwidthHz", receiver.setBandwidthHz(r.bandwidthHz));
    take("agcMode", receiver.setAgcMode(r.agcMode));
    // On/off fields cannot be refused, so they bypass take. Any nonzero value counts as on; a
    // stored 5 loads as on and is saved again as 1.
    receiver.setNoiseBlanker(r.noiseBlanker != 0);
    receiver.setAutoIqBalance(r.autoIqBalance != 0);
    take("iqSampleDelay", receiver.setIqSampleDelay(r.iqSampleDelay));
    take("iqGain", receiver.setIqGain(r.iqGain));
    take("iqPhaseDeg", receiver.setIqPhaseDeg(r.iqPhaseDeg));
    receiver.setTxMute(r.txMute != 0);
    receiver.setAuxIqXY(r.auxIqXY != 0);
    receiver.setAuxIqTime(r.auxIqTime != 0);
    take("antenna", receiver.setAntenna(r.antenna));
    take("attenuator", receiver.setAttenuator(r.attenuator));
    take("ifGain", receiver.setIfGain(r.ifGain));
    take("volume", receiver.setVolume(r.volume));
    take("outputLevel", receiver.setOutputLevel(r.outputLevel));
    take("outputSelect", receiver.setOutputSelect(r.outputSelect));
    // The index shows the step, the step in Hz tunes: a step without a button keeps the
    // index it was saved with.
    take("tuningStepIndex", receiver.setTuningStepIndex(r.tuningStepIndex));
    take("tuningStepHz", receiver.setTuningStepHz(r.tuningStepHz));
    receiver.setNoiseReduction(extra.noiseReductionOn);
    take("noise reduction strength", receiver.setNoiseReductionStrength(extra.noiseReductionStrength));
    // Both frequencies go in as one call, so a refusal caused by either is listed under "tunedHz".
    take("tunedHz", receiver.setTuning(r.tunedHz, r.centerHz));
    return refused;
}

void storeReceiver(const Receiver& receiver, SettingsRecord& r, ExtraValues& extra) {
    const ReceiverState& s = receiver.state();
    r.sampleRate = s.sampleRate;
    r.inputMode = s.inputMode;
    r.tunedHz = s.tuning.tunedHz;
    r.centerHz = s.tuning.centerHz;
    // Written but not read back: loadReceiver takes the centre from centerHz alone.
    r.waterfallCenterHz = s.tuning.centerHz;  // the waterfall labels its axis from the band's centre
    r.referenceTrimHz = s.referenceTrimHz;
    r.referenceSource = s.referenceSource;
    r.mode = s.mode;
    r.bandwidthHz = s.bandwidthHz;
    r.agcMode = s.agcMode;
    r.noiseBlanker = s.noiseBlanker ? 1 : 0;
    r.autoIqBalance = s.autoIqBalance ? 1 : 0;
    r.iqSampleDelay = s.iqSampleDelay;
    r.iqGain = s.iqGain;
    r.iqPhaseDeg = s.iqPhaseDeg;
    r.txMute = s.txMute ? 1 : 0;
    r.auxIqXY = s.auxIqXY ? 1 : 0;
    r.auxIqTime = s.auxIqTime ? 1 : 0;
    r.antenna = s.antenna;
    r.attenuator = s.attenuator;
    r.ifGain = s.ifGain;
    r.volume = s.volume;
    r.outputLevel = s.outputLevel;
    r.outputSelect = s.outputSelect;
    // Index and step are both kept, because the index alone cannot describe a step that has no
    // button.
    r.tuningStepIndex = s.tuningStepIndex;
    r.tuningStepHz = s.tuningStepHz;
    extra.noiseReductionOn = s.noiseReduction;
    extra.noiseReductionStrength = s.noiseReductionStrength;
}

} // namespace kv
