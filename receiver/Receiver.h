#pragma once
// The receiver object: the one owner of the state a user changes (tuning, input mode,
// mode and pass band, AGC, noise blanker and reduction, I/Q corrections, antenna,
// attenuator, IF gain, volume, output, tuning step, reference). Every way in (panel,
// menus, dialogs, memories, player, remote control, web listeners, the batch command
// line) changes it through the same setters, which apply the same rules: each returns
// what it applied, or why it adjusted or refused the value (receiver/SetResult.h), and
// tells the observers what changed.
//
// It keeps the receive chain's parameters (`params()`) current with every change: the
// pass mask and the filter designed from it included, so a chain connected with
// `connectParams` always has the newest snapshot waiting in its hand-over.
//
// One thread owns a receiver object (the GUI thread for the program's receiver): other
// threads post their changes to it. It takes no lock; observers run on the owner's thread
// right after the change. Several receiver objects may run on one capture, each with its
// own chain.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "dsp/ReceiveFilter.h"
#include "dsp/receive/ReceiverParams.h"
#include "receiver/ReceiverState.h"
#include "receiver/SetResult.h"

namespace kv {

// What changed, as a set of bits.
namespace change {
inline constexpr uint32_t kTuning = 1u << 0;      // tuned or centre frequency, oscillator
inline constexpr uint32_t kInputMode = 1u << 1;
inline constexpr uint32_t kSampleRate = 1u << 2;
inline constexpr uint32_t kMode = 1u << 3;
inline constexpr uint32_t kPassband = 1u << 4;    // edges, pass mask or filter
inline constexpr uint32_t kBandwidth = 1u << 5;
inline constexpr uint32_t kAgc = 1u << 6;
inline constexpr uint32_t kNoiseBlanker = 1u << 7;
inline constexpr uint32_t kNoiseReduction = 1u << 8;
inline constexpr uint32_t kIqBalance = 1u << 9;   // automatic I/Q balance
inline constexpr uint32_t kIqCorrection = 1u << 10;
inline constexpr uint32_t kAntenna = 1u << 11;
inline constexpr uint32_t kAttenuator = 1u << 12;
inline constexpr uint32_t kIfGain = 1u << 13;
inline constexpr uint32_t kVolume = 1u << 14;
inline constexpr uint32_t kOutputLevel = 1u << 15;
inline constexpr uint32_t kOutputSelect = 1u << 16;
inline constexpr uint32_t kTuningStep = 1u << 17;
inline constexpr uint32_t kReference = 1u << 18;  // reference source or trim
inline constexpr uint32_t kDisplays = 1u << 19;   // overload mute, auxiliary I/Q display
} // namespace change

// The widest pass band edge, Hz: the widest span of the filter box, where the panel's
// edges are dragged.
inline constexpr double kHighestEdgeHz = 24000.0;

struct Passband {
    double upperHz = 0.0;
    double lowerHz = 0.0;
};

class Receiver {
public:
    using Observer = std::function<void(uint32_t changes)>;

    // The state of a first start at 48000 Hz, its tuning re-applied.
    Receiver();
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;

    const ReceiverState& state() const { return state_; }
    // The receive chain's parameters of the present state.
    const ReceiverParams& params() const { return *params_; }
    // The pass mask and filter, as designed for the present pass band, with the tuning.
    const ReceiveFilter& filter() const { return *filter_; }

    // Observers, told after every change that changed something; an id to forget them by.
    int observe(Observer observer);
    void forget(int id);
    // `publish` gets the parameters now and after every change (a chain's publishParams,
    // which hands them over without waiting); what it reaches must outlive the connection
    // (`forget` the id ends it).
    int connectParams(std::function<void(const ReceiverParams&)> publish);

    // --- Tuning ---
    // The tuning rule: 0 .. 30 MHz (beyond is adjusted to the limit), recentred by the
    // input mode's rule when it leaves the band.
    SetResult<int32_t> setTunedHz(int64_t hz);
    // A saved tuning put back (settings, memory, keypad): the tuning rule on the tuned
    // frequency with that centre, then the oscillator of the centre from the plan.
    // A centre beyond +-2 GHz is adjusted to that limit (then recentred by the rule).
    SetResult<int32_t> setTuning(int64_t tunedHz, int64_t centerHz);
    // A frequency typed on the keypad or sent by the remote control: the centre asked of
    // the plan 1 kHz above a quarter of the sample rate below it (plan entry at or
    // below), then put back as a saved tuning.
    SetResult<int32_t> setFrequency(int64_t hz);
    // `steps` tuning steps up (down when negative): the wheel, the dial.
    SetResult<int32_t> stepTuning(int64_t steps);
    // To the nearest multiple of the tuning step (half a step rounds down): the "R" button.
    SetResult<int32_t> roundToStep();
    // Tuned inside a band this receiver does not move: a recording's (played back, or
    // demodulated by the batch tool), or the one capture a web listener shares with the
    // program's receiver. The centre is taken as given, with no oscillator to ask and no
    // plan in between. Refused: a tuned frequency outside that band by the input mode's
    // rule (I/Q stereo: centre +- half the sample rate), or a frequency beyond 32 bits.
    SetResult<int32_t> setFixedBandTuning(int64_t tunedHz, int64_t centerHz);
    // Tuned to `hz` with the band centred there (the panadapter's right click).
    SetResult<int32_t> centreOn(int64_t hz);
    // Refused: an input mode outside 0..2. Re-tunes by the new mode's rule.
    SetResult<int32_t> setInputMode(int32_t inputMode);
    // Refused: outside 1 .. 192000 Hz. Redesigns the filter and re-tunes.
    SetResult<int32_t> setSampleRate(int32_t hz);

    // --- Mode and pass band ---
    // A demodulation mode with the filter box bandwidth that goes with it, and the mode's
    // default pass band (`passbandHz` 0), the present edges (-1), or a pass band that wide:
    // both sidebands of the carrier for FM, AM, AMs and C-QAM, above the lower edge for
    // the others, adjusted to fit the mode's filter box. Refused: a mode outside 0..9, a
    // width below -1.
    SetResult<int32_t> setMode(int32_t mode, int32_t passbandHz = 0);
    // Edges from the carrier: 0 <= lower <= upper <= kHighestEdgeHz, else refused. FM, AM
    // and AMs pass from the carrier up: their lower edge is adjusted to 0.
    SetResult<Passband> setPassband(double upperHz, double lowerHz);
    // The pass mask painted by hand: entries [first, last) set to pass or stop, then the
    // filter designed from it. Refused: a range outside the 4096 entries. The value is the
    // number of entries painted.
    SetResult<int32_t> paintPassMask(int32_t first, int32_t last, bool pass);
    // Refused: outside 1 .. 24000 Hz.
    SetResult<int32_t> setBandwidthHz(int32_t hz);

    // --- Processing ---
    SetResult<int32_t> setAgcMode(int32_t agcMode);  // -1 .. 2
    SetResult<bool> setNoiseBlanker(bool on);
    SetResult<bool> setNoiseReduction(bool on);
    SetResult<double> setNoiseReductionStrength(double strength);  // 0 .. 1
    SetResult<bool> setAutoIqBalance(bool on);
    SetResult<int32_t> setIqSampleDelay(int32_t samples);  // -1 .. 1
    SetResult<double> setIqGain(double gain);              // 0.5 .. 2
    SetResult<double> setIqPhaseDeg(double degrees);       // -45 .. 45
    SetResult<bool> setTxMute(bool on);
    SetResult<bool> setAuxIqXY(bool on);
    SetResult<bool> setAuxIqTime(bool on);

    // --- Receiver front end and output ---
    SetResult<int32_t> setAntenna(int32_t antenna);        // 0 .. 1
    SetResult<int32_t> setAttenuator(int32_t index);       // 0 .. 2, adjusted to the ends
    SetResult<int32_t> setIfGain(int32_t index);           // 0 .. 3, adjusted to the ends
    SetResult<double> setVolume(double volume);            // 0 .. 1, adjusted to the ends
    SetResult<int32_t> setOutputLevel(int32_t level);      // 0 .. 2
    SetResult<int32_t> setOutputSelect(int32_t output);    // 0 .. 1
    // One of the eleven steps (adjusted to the ends), its step in Hz with it.
    SetResult<int32_t> setTuningStepIndex(int32_t index);
    // Any step of 1 .. 1000000 Hz (a step outside the eleven keeps the index shown).
    SetResult<int32_t> setTuningStepHz(int32_t hz);
    SetResult<int32_t> setReferenceSource(int32_t source); // 0 .. 2
    // -10000 .. 10000; the centre is corrected again for the oscillator in use.
    SetResult<double> setReferenceTrimHz(double hz);

private:
    template <class T>
    SetResult<T> finish(SetResult<T> result, uint32_t changes);
    // A value of `lowest` .. `highest` into `field`; outside, adjusted to the nearer end
    // or refused, naming `rule`.
    template <class T>
    SetResult<T> setRanged(T& field, T value, T lowest, T highest, bool adjust, uint32_t changeBit,
                           const char* rule);
    SetResult<bool> setFlag(bool& field, bool on, uint32_t changeBit);
    // The new tuning in place; change::kTuning when it differs from the old one.
    uint32_t applyTuning(const Tuning& next);
    // The tuning rule on the present tuning.
    uint32_t retune();
    int32_t spanHz() const;
    // The pass mask from the edges and the filter from the mask.
    void designFilter();
    void refreshParams(uint32_t changes);
    void notify(uint32_t changes);

    ReceiverState state_;
    std::unique_ptr<ReceiveFilter> filter_;
    std::unique_ptr<ReceiverParams> params_;
    std::vector<std::pair<int, Observer>> observers_;
    int nextObserverId_ = 1;
};

} // namespace kv
