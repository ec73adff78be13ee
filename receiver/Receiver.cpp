/*
 * Holds the receiver's settings, derives the filter design and the parameter block from them, and
 * tells observers which groups changed. A setter checks its argument, writes state_, gathers
 * change bits and passes them to finish(), which refreshes the parameters before any observer
 * runs. Tuning calls store their outcome through applyTuning(), mostly after a tuning rule has
 * worked on it. Calls that alter the pass band design the filter before finish(), because the
 * refresh copies the finished response. Nothing here takes a lock, so callers must not overlap
 * their calls.
 */
#include "receiver/Receiver.h"

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>

#include "dsp/BlockSize.h"
#include "link/protocol/TuningPlan.h"
#include "receiver/LevelReference.h"
#include "receiver/ModeDefaults.h"
#include "receiver/TuningSteps.h"

namespace kv {
namespace {

constexpr int64_t kCenterLimitHz = 2000000000;  // far beyond any receiver; keeps sums in 32 bits
constexpr int32_t kHighestSampleRate = 192000;
constexpr int32_t kHighestBandwidthHz = 24000;
constexpr int32_t kHighestStepHz = 1000000;
constexpr double kTrimLimitHz = 10000.0;

// Has every change bit set, so the first refresh also copies the filter response.
constexpr uint32_t kEverything = ~0u;

template <class T>
bool within(T value, T lowest, T highest) {
    return value >= lowest && value <= highest;  // false for a value that is no number
}

// Edges inside a filter box `boxHz` wide, at least 1 Hz apart; from the carrier up when
// the mode says so.
Passband fittedToBox(Passband band, int32_t boxHz, bool fromCarrier) {
    // A box of at least 2 Hz leaves room for both clamps: lower ends at box - 1 or below, so lower
    // + 1 never exceeds the box. With a 3000 Hz box, edges 2999.5 and 5000 become 2999 and 3000.
    const double box = std::max(boxHz, 2);
    const double lower = fromCarrier ? 0.0 : std::clamp(band.lowerHz, 0.0, box - 1.0);
    return {std::clamp(band.upperHz, lower + 1.0, box), lower};
}

// Builds the answer for a rejected value: it carries the value passed as kept, normally the
// setting still in force, and the rule that was broken. It changes nothing itself.
template <class T>
SetResult<T> refused(T kept, std::string rule) {
    return {SetStatus::Refused, kept, std::move(rule)};
}

// The tuned frequency limited to what the receiver covers.
SetResult<int32_t> tunableHz(int64_t hz) {
    // The range is checked in 64 bits before the narrowing cast, so a huge request is limited
    // rather than wrapped into a plausible frequency.
    if (within<int64_t>(hz, 0, kHighestTunedHz)) return {SetStatus::Applied, static_cast<int32_t>(hz), {}};
    return {SetStatus::Adjusted, static_cast<int32_t>(std::clamp<int64_t>(hz, 0, kHighestTunedHz)),
            "the receiver tunes 0 .. 30000000 Hz"};
}

} // namespace

// Brings the default state into a consistent form: the tuning is re-applied for the default input
// mode and rate, then the filter is designed, then the parameters are filled. The last two cannot
// be swapped, since the refresh copies the filter response. No observer can be registered yet, so
// nobody is notified.
Receiver::Receiver()
    : filter_(std::make_unique<ReceiveFilter>()), params_(std::make_unique<ReceiverParams>()) {
    const Tuning saved = state_.tuning;
    state_.tuning = reappliedTuning(saved, saved.tunedHz, saved.centerHz, state_.inputMode, state_.sampleRate,
                                    receivedSpanHz(state_.inputMode, state_.sampleRate), state_.referenceTrimHz);
    designFilter();
    refreshParams(kEverything);
}

// Ids come from a counter that is never turned back here, so forgetting an observer does not free
// its id for another one.
int Receiver::observe(Observer observer) {
    const int id = nextObserverId_++;
    observers_.emplace_back(id, std::move(observer));
    return id;
}

void Receiver::forget(int id) {
    std::erase_if(observers_, [id](const auto& entry) { return entry.first == id; });
}

// Publishes the current parameters at once, so the receiving side need not wait for the first
// change, and again after every later one, whatever its change bits. The first call must come
// before publish is moved into the observer. The returned id ends the connection through forget().
int Receiver::connectParams(std::function<void(const ReceiverParams&)> publish) {
    publish(*params_);
    return observe([this, publish = std::move(publish)](uint32_t) { publish(*params_); });
}

// Because the round runs over the copy, an observer removed during it is still called once if its
// turn had not come, and one added during it is first called at the next change.
void Receiver::notify(uint32_t changes) {
    // A copy: an observer may forget itself or another one.
    const auto observers = observers_;
    for (const auto& [id, observer] : observers) observer(changes);
}

// The common end of the setters. The parameters are refreshed first, so an observer that reads
// them sees the new values. With no change bits nothing is refreshed or sent, and setting a value
// again stays silent unless the setter reports a change regardless.
template <class T>
SetResult<T> Receiver::finish(SetResult<T> result, uint32_t changes) {
    if (changes != 0) {
        refreshParams(changes);
        notify(changes);
    }
    return result;
}

// Stores the whole tuning but reports a change only when one of the three frequencies differs. A
// move of planCursor alone is kept without a notification; the parameter block does not carry it.
uint32_t Receiver::applyTuning(const Tuning& next) {
    const Tuning before = state_.tuning;
    state_.tuning = next;
    const bool same = before.tunedHz == next.tunedHz && before.centerHz == next.centerHz &&
                      before.loHz == next.loHz;
    return same ? 0 : change::kTuning;
}

// Runs the present tuning through the tuning rule again. It reads the input mode and sample rate
// from state_, so a setter must store the new ones before calling it.
uint32_t Receiver::retune() {
    return applyTuning(applyTuneRule(state_.tuning, state_.inputMode, state_.sampleRate, spanHz(),
                                     state_.referenceTrimHz));
}

int32_t Receiver::spanHz() const { return receivedSpanHz(state_.inputMode, state_.sampleRate); }

// Designs the filter from the edges, mode and rate in state_, so these must be written first. The
// table is built before the mask is designed, and the lower edge is read back afterwards so that
// state_ and the filter agree.
void Receiver::designFilter() {
    filter_->upperEdgeHz = state_.upperEdgeHz;
    filter_->lowerEdgeHz = state_.lowerEdgeHz;
    BuildPassbandTable(*filter_, state_.sampleRate);
    DesignFilterMask(*filter_, state_.mode, state_.sampleRate);
    state_.lowerEdgeHz = filter_->lowerEdgeHz;  // the design takes it to 0 where the mode says
}

// Copies the settings into the parameter block and raises its generation by one per call. That
// happens for any reported change, even one such as the volume or the antenna whose value is not
// part of the block.
void Receiver::refreshParams(uint32_t changes) {
    ReceiverParams& p = *params_;
    const ReceiverState& s = state_;
    ++p.generation;
    p.mode = s.mode;
    p.sampleRate = s.sampleRate;
    p.inputMode = s.inputMode;
    p.tunedHz = s.tuning.tunedHz;
    p.centerHz = s.tuning.centerHz;
    p.upperEdgeHz = s.upperEdgeHz;
    p.lowerEdgeHz = s.lowerEdgeHz;
    p.bandwidthHz = s.bandwidthHz;
    p.agcMode = s.agcMode;
    p.noiseBlanker = s.noiseBlanker ? 1 : 0;
    p.noiseReduction = s.noiseReduction ? 1 : 0;
    p.noiseReductionStrength = s.noiseReductionStrength;
    p.autoIqBalance = s.autoIqBalance ? 1 : 0;
    p.iqSampleDelay = s.iqSampleDelay;
    p.iqGain = s.iqGain;
    p.iqPhaseDeg = s.iqPhaseDeg;
    p.txMute = s.txMute ? 1 : 0;
    p.auxIqXY = s.auxIqXY ? 1 : 0;
    p.auxIqTime = s.auxIqTime ? 1 : 0;
    p.outputLevel = s.outputLevel;
    // The IF gain reaches the block only as its level reference: step 2 (IF +20) gives -20 dB,
    // step 0 (IF -10) gives +10 dB.
    p.levelOffsetDb = ifGainReference(s.ifGain).levelDb;
    filter_->tunedHz = s.tuning.tunedHz;  // the filter is the panel's view of the tuning too
    filter_->centerHz = s.tuning.centerHz;
    // The 64 KB response only when it was designed again.
    if (changes & (change::kPassband | change::kMode | change::kSampleRate))
        std::memcpy(p.filterResponse, filter_->filterResponse, sizeof p.filterResponse);
}

// Shared body of the plain numeric setters. Out of range, the value is refused and the field left
// alone, or with adjust set it is moved to the nearest limit: a volume of 1.5 is stored as 1.0 and
// reported as Adjusted, while an AGC mode of 5 is refused. The change bit goes out only if the
// stored value really differs.
template <class T>
SetResult<T> Receiver::setRanged(T& field, T value, T lowest, T highest, bool adjust,
                                 uint32_t changeBit, const char* rule) {
    SetResult<T> result{SetStatus::Applied, value, {}};
    if (!within(value, lowest, highest)) {
        // Only a NaN differs from itself. It is refused even where values are adjusted, because
        // clamp would hand it back unchanged and it would end up in the state.
        if (!adjust || value != value) return refused(field, rule);
        result = {SetStatus::Adjusted, std::clamp(value, lowest, highest), rule};
    }
    const bool changed = field != result.value;
    field = result.value;
    return finish(result, changed ? changeBit : 0);
}

// A flag has no range to check, so the result is Applied whether or not the value changed.
SetResult<bool> Receiver::setFlag(bool& field, bool on, uint32_t changeBit) {
    const bool changed = field != on;
    field = on;
    return finish(SetResult<bool>{SetStatus::Applied, on, {}}, changed ? changeBit : 0);
}

// --- Tuning ---

SetResult<int32_t> Receiver::setTunedHz(int64_t hz) {
    SetResult<int32_t> result = tunableHz(hz);
    // The rule works on a copy, so applyTuning() can still compare old and new. The value returned
    // is read back from state_ afterwards, so it is the frequency the rule left, not the one asked
    // for.
    Tuning next = state_.tuning;
    next.tunedHz = result.value;
    const uint32_t changes = applyTuning(
        applyTuneRule(next, state_.inputMode, state_.sampleRate, spanHz(), state_.referenceTrimHz));
    result.value = state_.tuning.tunedHz;
    return finish(result, changes);
}

SetResult<int32_t> Receiver::setTuning(int64_t tunedHz, int64_t centerHz) {
    SetResult<int32_t> result = tunableHz(tunedHz);
    // The centre may be negative, unlike the tuned frequency. Limited to 2000000000 either way it
    // fits the 32-bit cast below. If both values were out of range, the rule text about the centre
    // replaces the one about the tuned frequency.
    if (!within(centerHz, -kCenterLimitHz, kCenterLimitHz)) {
        centerHz = std::clamp(centerHz, -kCenterLimitHz, kCenterLimitHz);
        result = {SetStatus::Adjusted, result.value, "a centre frequency lies within +-2000000000 Hz"};
    }
    const uint32_t changes = applyTuning(reappliedTuning(state_.tuning, result.value, static_cast<int32_t>(centerHz),
                                                         state_.inputMode, state_.sampleRate, spanHz(),
                                                         state_.referenceTrimHz));
    result.value = state_.tuning.tunedHz;
    return finish(result, changes);
}

// Tunes to a frequency with a newly planned centre instead of keeping the present band. The plan
// runs on a local copy of the cursor, so state_ is untouched until setTuning() applies the pair.
// That call also notifies, so there is no finish() here; the status returned is the one from
// limiting the requested frequency.
SetResult<int32_t> Receiver::setFrequency(int64_t hz) {
    SetResult<int32_t> result = tunableHz(hz);
    int32_t cursor = state_.tuning.planCursor, uncorrected = 0;  // the re-applied centre is corrected
    const int32_t center = planTune(cursor, requestedCenterHz(result.value, state_.sampleRate), false,
                                    uncorrected, state_.referenceTrimHz);
    const SetResult<int32_t> tuned = setTuning(result.value, center);
    result.value = tuned.value;
    return result;
}

SetResult<int32_t> Receiver::stepTuning(int64_t steps) {
    // 64 bits: a million steps of 1 MHz stay a number the tuning rule limits.
    const int64_t step = state_.tuningStepHz;
    // With the count limited to 30000000 and the step to 1000000 Hz, the product is at most 3e13,
    // far inside 64 bits. From 7000000 Hz with a 5000 Hz step, -2 steps ask for 6990000 Hz.
    return setTunedHz(state_.tuning.tunedHz + std::clamp<int64_t>(steps, -kHighestTunedHz, kHighestTunedHz) * step);
}

SetResult<int32_t> Receiver::roundToStep() { return setTunedHz(roundedToStep(state_.tuning.tunedHz, state_.tuningStepHz)); }

// Sets both frequencies exactly as given, without the tuning rule that could move the centre. A
// pair that does not fit is therefore refused, not adjusted. The oscillator frequency and the plan
// cursor stay as they were.
SetResult<int32_t> Receiver::setFixedBandTuning(int64_t tunedHz, int64_t centerHz) {
    const auto fits = [](int64_t hz) { return within<int64_t>(hz, INT32_MIN, INT32_MAX); };
    // The 32-bit check comes first, so the band test sees only values that the casts below can
    // keep.
    if (!fits(tunedHz) || !fits(centerHz) ||
        !insideBand(tunedHz, centerHz, state_.inputMode, state_.sampleRate, spanHz()))
        return refused(state_.tuning.tunedHz, "the receive frequency must lie in the received band");
    Tuning next = state_.tuning;
    next.tunedHz = static_cast<int32_t>(tunedHz);
    next.centerHz = static_cast<int32_t>(centerHz);
    return finish(SetResult<int32_t>{SetStatus::Applied, next.tunedHz, {}}, applyTuning(next));
}

// Moves the band around the frequency first, then lets the tuning rule settle the result as for
// any other tuning.
SetResult<int32_t> Receiver::centreOn(int64_t hz) {
    SetResult<int32_t> result = tunableHz(hz);
    const Tuning centred = centredOn(state_.tuning, result.value, state_.inputMode, spanHz(), state_.referenceTrimHz);
    const uint32_t changes = applyTuning(
        applyTuneRule(centred, state_.inputMode, state_.sampleRate, spanHz(), state_.referenceTrimHz));
    result.value = state_.tuning.tunedHz;
    return finish(result, changes);
}

SetResult<int32_t> Receiver::setInputMode(int32_t inputMode) {
    if (!within(inputMode, 0, 2))
        return refused(state_.inputMode, "the input mode is 0 IQstereo, 1 Real or 2 USBrx");
    // The old mode is compared before it is overwritten, and the new one is stored before retune()
    // reads it. Both changes go out in one notification.
    uint32_t changes = state_.inputMode != inputMode ? change::kInputMode : 0;
    state_.inputMode = inputMode;
    changes |= retune();
    return finish(SetResult<int32_t>{SetStatus::Applied, inputMode, {}}, changes);
}

SetResult<int32_t> Receiver::setSampleRate(int32_t hz) {
    if (!within(hz, 1, kHighestSampleRate))
        return refused(state_.sampleRate, "the sample rate is 1 .. 192000 Hz");
    // Setting the present rate again ends here, so the filter is not designed anew and a painted
    // pass mask survives.
    if (hz == state_.sampleRate) return {SetStatus::Applied, hz, {}};
    // The rate is stored first because both the filter design and the retuning read it from
    // state_. The pass band bit goes along since the response has been designed again.
    state_.sampleRate = hz;
    designFilter();
    const uint32_t changes = change::kSampleRate | change::kPassband | retune();
    return finish(SetResult<int32_t>{SetStatus::Applied, hz, {}}, changes);
}

// --- Mode and pass band ---

SetResult<int32_t> Receiver::setMode(int32_t mode, int32_t passbandHz) {
    if (!within(mode, 0, kModeCount - 1))
        return refused(state_.mode, "the mode is one of FM, AM, USB, LSB, CW, DRM, C-QAM, UBs, LBs, AMs (0 .. 9)");
    // Checked before anything is written, so a refused width leaves the mode unchanged as well.
    if (passbandHz < -1) return refused(state_.mode, "a pass band width is positive (0: the mode's own, -1: kept)");
    const int32_t boxHz = modeBandwidthHz(mode);
    SetResult<int32_t> result{SetStatus::Applied, mode, {}};
    // Starts from the present edges. A width of -1 keeps them without fitting them to the new box,
    // though designFilter() still takes the lower edge to 0 for modes that pass from the carrier
    // up.
    double upper = state_.upperEdgeHz, lower = state_.lowerEdgeHz;
    if (passbandHz == 0) {
        defaultPassband(mode, upper, lower);
    } else if (passbandHz > 0) {
        // A width over both sidebands is halved, as the edges count from the carrier: 6000 Hz in
        // AM gives 0 .. 3000. For the other modes the lower edge stays: 2400 Hz in USB above a
        // lower edge of 300 gives 300 .. 2700, while 5000 Hz would reach 5300 and is cut to the
        // 3000 Hz box, reported as Adjusted.
        if (coversBothSidebands(mode)) {
            upper = passbandHz / 2.0;
            lower = 0.0;
        } else {
            upper = lower + passbandHz;
        }
        // A band given by its width fits the mode's filter box, as one dragged there
        // does: both edges inside it, at least 1 Hz apart.
        const Passband fitted = fittedToBox({upper, lower}, boxHz, passesFromCarrier(mode));
        if (fitted.upperHz != upper || fitted.lowerHz != lower)
            result = {SetStatus::Adjusted, mode, "a pass band given by its width fits the mode's filter box, 0 .. " +
                                                     std::to_string(boxHz) + " Hz"};
        upper = fitted.upperHz;
        lower = fitted.lowerHz;
    }
    uint32_t changes = change::kPassband;  // the mask is designed again, a painted one too
    // The comparisons need the old mode and box width, so they come before the assignments. The
    // pass band bit is set regardless, so even choosing the same mode again notifies.
    if (state_.mode != mode) changes |= change::kMode;
    if (state_.bandwidthHz != boxHz) changes |= change::kBandwidth;
    state_.mode = mode;
    state_.bandwidthHz = boxHz;
    state_.upperEdgeHz = upper;
    state_.lowerEdgeHz = lower;
    designFilter();
    return finish(result, changes);
}

SetResult<Passband> Receiver::setPassband(double upperHz, double lowerHz) {
    const Passband kept{state_.upperEdgeHz, state_.lowerEdgeHz};
    // The upper edge is tested against the lower one, so reversed edges are refused, as is a NaN
    // in either; equal edges pass. The limit is the highest edge of the receiver, not the filter
    // box of the mode.
    if (!(within(lowerHz, 0.0, kHighestEdgeHz) && within(upperHz, lowerHz, kHighestEdgeHz)))
        return refused(kept, "the pass band edges must lie within 0 <= lower <= upper <= 24000 Hz");
    SetResult<Passband> result{SetStatus::Applied, {upperHz, lowerHz}, {}};
    // The design would take this edge to 0 anyway; doing it here lets the caller learn of it
    // through the result.
    if (passesFromCarrier(state_.mode) && lowerHz != 0.0)
        result = {SetStatus::Adjusted, {upperHz, 0.0}, "FM, AM and AMs pass the band from the carrier up: lower edge 0"};
    state_.upperEdgeHz = result.value.upperHz;
    state_.lowerEdgeHz = result.value.lowerHz;
    designFilter();
    return finish(result, change::kPassband);
}

SetResult<int32_t> Receiver::paintPassMask(int32_t first, int32_t last, bool pass) {
    // The range is half open: first 10 and last 20 paint the entries 10 to 19 and return 10. That
    // is why last may equal kFftSize. An empty range is accepted and returns 0, as a refusal does,
    // so the status tells them apart.
    if (!(within(first, 0, kFftSize) && within(last, first, kFftSize)))
        return refused(int32_t{0}, "the pass mask has the entries 0 .. 4095");
    std::fill(filter_->passMask + first, filter_->passMask + last, pass ? 1.0 : 0.0);
    // Only the mask design runs, not designFilter(), which would start again from the edges and
    // replace what was painted. The painting lasts until such a full design, for example through
    // setMode() or setPassband().
    DesignFilterMask(*filter_, state_.mode, state_.sampleRate);
    return finish(SetResult<int32_t>{SetStatus::Applied, last - first, {}}, change::kPassband);
}

// Changes only the width of the filter box; the edges and the filter stay as they are. The next
// accepted setMode() puts the mode's own width back.
SetResult<int32_t> Receiver::setBandwidthHz(int32_t hz) {
    return setRanged(state_.bandwidthHz, hz, 1, kHighestBandwidthHz, false, change::kBandwidth,
                     "the filter box shows 1 .. 24000 Hz");
}

// --- Processing ---

SetResult<int32_t> Receiver::setAgcMode(int32_t agcMode) {
    return setRanged(state_.agcMode, agcMode, -1, 2, false, change::kAgc,
                     "the AGC is -1 off, 0 normal, 1 fast or 2 slow");
}
SetResult<bool> Receiver::setNoiseBlanker(bool on) { return setFlag(state_.noiseBlanker, on, change::kNoiseBlanker); }
SetResult<bool> Receiver::setNoiseReduction(bool on) { return setFlag(state_.noiseReduction, on, change::kNoiseReduction); }
// Shares its change bit with the on/off switch, so an observer has to read both values. The
// strength is stored even while the reduction is off.
SetResult<double> Receiver::setNoiseReductionStrength(double strength) {
    return setRanged(state_.noiseReductionStrength, strength, 0.0, 1.0, false, change::kNoiseReduction,
                     "the noise reduction strength is 0 .. 1");
}
SetResult<bool> Receiver::setAutoIqBalance(bool on) { return setFlag(state_.autoIqBalance, on, change::kIqBalance); }
// Delay, gain and phase share one change bit, separate from that of the automatic balance. Setting
// any of them by hand does not switch the automatic balance off.
SetResult<int32_t> Receiver::setIqSampleDelay(int32_t samples) {
    return setRanged(state_.iqSampleDelay, samples, -1, 1, false, change::kIqCorrection,
                     "the I/Q sample delay is -1, 0 or +1 samples");
}
SetResult<double> Receiver::setIqGain(double gain) {
    return setRanged(state_.iqGain, gain, 0.5, 2.0, false, change::kIqCorrection, "the I/Q gain is 0.5 .. 2");
}
SetResult<double> Receiver::setIqPhaseDeg(double degrees) {
    return setRanged(state_.iqPhaseDeg, degrees, -45.0, 45.0, false, change::kIqCorrection,
                     "the I/Q phase is -45 .. +45 degrees");
}
// The transmit mute and the two auxiliary I/Q switches go out under the same bit, so an observer
// must look at the values to see which one moved.
SetResult<bool> Receiver::setTxMute(bool on) { return setFlag(state_.txMute, on, change::kDisplays); }
SetResult<bool> Receiver::setAuxIqXY(bool on) { return setFlag(state_.auxIqXY, on, change::kDisplays); }
SetResult<bool> Receiver::setAuxIqTime(bool on) { return setFlag(state_.auxIqTime, on, change::kDisplays); }

// --- Receiver front end and output ---

SetResult<int32_t> Receiver::setAntenna(int32_t antenna) {
    return setRanged(state_.antenna, antenna, 0, 1, false, change::kAntenna, "the antenna is 0 ANT 1 or 1 ANT 2");
}
// Unlike the antenna, the attenuator is moved to the nearest step when out of range: 3 becomes 2,
// and -1 becomes 0.
SetResult<int32_t> Receiver::setAttenuator(int32_t index) {
    return setRanged(state_.attenuator, index, 0, 2, true, change::kAttenuator,
                     "the attenuator is 0 ATT 0, 1 ATT-10 or 2 ATT-20");
}
// The same change bit also makes finish() refresh the level offset, which is derived from this
// index.
SetResult<int32_t> Receiver::setIfGain(int32_t index) {
    return setRanged(state_.ifGain, index, 0, 3, true, change::kIfGain,
                     "the IF gain is 0 IF -10, 1 IF + 0, 2 IF +20 or 3 IF +40");
}
SetResult<double> Receiver::setVolume(double volume) {
    return setRanged(state_.volume, volume, 0.0, 1.0, true, change::kVolume, "the volume is 0 .. 1");
}
SetResult<int32_t> Receiver::setOutputLevel(int32_t level) {
    return setRanged(state_.outputLevel, level, 0, 2, false, change::kOutputLevel,
                     "the output level is 0 low, 1 mean or 2 high");
}
SetResult<int32_t> Receiver::setOutputSelect(int32_t output) {
    return setRanged(state_.outputSelect, output, 0, 1, false, change::kOutputSelect,
                     "the output is 0 OUT 1 or 1 OUT 2");
}

SetResult<int32_t> Receiver::setTuningStepIndex(int32_t index) {
    SetResult<int32_t> result{SetStatus::Applied, index, {}};
    // The index is limited before it is used to read the step table, so the lookups below stay
    // inside it.
    if (!within(index, 0, kTuningStepCount - 1))
        result = {SetStatus::Adjusted, std::clamp(index, 0, kTuningStepCount - 1),
                  "the tuning step is one of 10 Hz .. 1 MHz (0 .. 10)"};
    // The step in Hz is compared too, because a step set by setTuningStepHz() may match no table
    // entry and leave the index behind. Choosing that same index again then still counts as a
    // change.
    const bool changed = state_.tuningStepIndex != result.value || state_.tuningStepHz != kTuningStepsHz[result.value];
    state_.tuningStepIndex = result.value;
    state_.tuningStepHz = kTuningStepsHz[result.value];
    return finish(result, changed ? change::kTuningStep : 0);
}

// Accepts any step in range, in the table or not. When the table has no such step the index found
// is negative and the old index is kept, so state_.tuningStepHz, not the index, is what tuning
// goes by.
SetResult<int32_t> Receiver::setTuningStepHz(int32_t hz) {
    if (!within(hz, 1, kHighestStepHz)) return refused(state_.tuningStepHz, "the tuning step is 1 .. 1000000 Hz");
    const int index = tuningStepIndexOf(hz);
    const bool changed = state_.tuningStepHz != hz || (index >= 0 && index != state_.tuningStepIndex);
    state_.tuningStepHz = hz;
    if (index >= 0) state_.tuningStepIndex = index;
    return finish(SetResult<int32_t>{SetStatus::Applied, hz, {}}, changed ? change::kTuningStep : 0);
}

SetResult<int32_t> Receiver::setReferenceSource(int32_t source) {
    return setRanged(state_.referenceSource, source, 0, 2, false, change::kReference,
                     "the reference is 0 off, 1 reference input or 2 reference output");
}

SetResult<double> Receiver::setReferenceTrimHz(double hz) {
    if (!within(hz, -kTrimLimitHz, kTrimLimitHz))
        return refused(state_.referenceTrimHz, "the reference trim is -10000 .. +10000");
    // An unchanged trim ends here, before the centre is worked out again.
    if (hz == state_.referenceTrimHz) return {SetStatus::Applied, hz, {}};
    state_.referenceTrimHz = hz;
    // The band's centre is the oscillator in use as the new trim says it really runs.
    Tuning next = state_.tuning;
    // The wanted value comes back through the centerHz argument; the frequency that planTune()
    // returns is not used. Working on a copy lets applyTuning() see whether the centre moved. A
    // centre of 0 skips the calculation and stays 0, and the tuned frequency is kept in either
    // case.
    if (next.centerHz != 0) planTune(next.planCursor, next.loHz, true, next.centerHz, hz);
    const uint32_t changes = change::kReference | applyTuning(next);
    return finish(SetResult<double>{SetStatus::Applied, hz, {}}, changes);
}

} // namespace kv
