#pragma once
// Tests that describe the receiver as the settings record holds it: the record's receiver
// fields put through the receiver's setters (the noise reduction, which the record does
// not hold, is the test's to set on the receiver), each
// only where it differs, so a test that changes one field between two buffers changes
// that one. A mode comes with its own pass band when the receiver is first built from the
// record and keeps the edges afterwards, as the panel did when only the field changed.

#include "receiver/Receiver.h"
#include "settings/SettingsRecord.h"

namespace kv::test {

inline void followRecord(Receiver& r, bool modeDefaults = false, const SettingsRecord& rec = settings) {
    const ReceiverState& s = r.state();
    if (s.sampleRate != rec.sampleRate) r.setSampleRate(rec.sampleRate);
    if (s.inputMode != rec.inputMode) r.setInputMode(rec.inputMode);
    if (modeDefaults || s.mode != rec.mode) r.setMode(rec.mode, modeDefaults ? 0 : -1);
    if (s.bandwidthHz != rec.bandwidthHz) r.setBandwidthHz(rec.bandwidthHz);
    r.setAgcMode(rec.agcMode);
    r.setNoiseBlanker(rec.noiseBlanker != 0);
    r.setAutoIqBalance(rec.autoIqBalance != 0);
    r.setIqSampleDelay(rec.iqSampleDelay);
    r.setIqGain(rec.iqGain);
    r.setIqPhaseDeg(rec.iqPhaseDeg);
    r.setTxMute(rec.txMute != 0);
    r.setAuxIqXY(rec.auxIqXY != 0);
    r.setAuxIqTime(rec.auxIqTime != 0);
    r.setAntenna(rec.antenna);
    r.setAttenuator(rec.attenuator);
    r.setIfGain(rec.ifGain);
    r.setVolume(rec.volume);
    r.setOutputLevel(rec.outputLevel);
    r.setOutputSelect(rec.outputSelect);
    if (s.tuningStepHz != rec.tuningStepHz) r.setTuningStepHz(rec.tuningStepHz);
    r.setReferenceSource(rec.referenceSource);
    r.setReferenceTrimHz(rec.referenceTrimHz);
}

// A receiver built from the record, its saved tuning put back.
inline void loadFromRecord(Receiver& r, const SettingsRecord& rec = settings) {
    followRecord(r, true, rec);
    r.setTuning(rec.tunedHz, rec.centerHz);
}

} // namespace kv::test
