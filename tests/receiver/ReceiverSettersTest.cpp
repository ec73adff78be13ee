// The receiver object's setters: what each applies, adjusts or refuses (and that a refusal
// names its rule and leaves the receiver as it was), the centre rule of each input mode,
// and what the observers are told.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "dsp/Modes.h"
#include "receiver/Receiver.h"

namespace kv {
namespace {

// Calls setters on freshly built receivers and compares what each call returns with what the
// receiver holds afterwards. A static table pairs a call with its expected status, its expected
// value and a function that reads the state back, and one test walks that table with a new
// receiver per row. A refused row therefore expects the value a new receiver starts with, such as
// 0.5 for the volume. The later tests follow the same changes outward: into the parameters with
// their filter, into the centre frequency, and into the callbacks of observers and of a connected
// chain.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A setter's result with its value as a double, so one table holds them all.
struct Outcome {
    SetStatus status;
    // A double holds a 32-bit integer exactly, so frequencies such as 30000000 can be compared
    // with plain equality.
    double value;
    std::string rule;
};
// Serves the results whose value converts to a number. A pass band does not, so it has the
// overload below, which the compiler prefers because a non-template function wins over an equally
// good template.
template <class T>
Outcome outcome(const SetResult<T>& r) {
    return {r.status, static_cast<double>(r.value), r.rule};
}
// Carries the upper edge alone. A case that cares about the lower edge has to check it in its held
// function.
Outcome outcome(const SetResult<Passband>& r) { return {r.status, r.value.upperHz, r.rule}; }

// One row of the table. The set function may make preparing calls first, but it returns the
// outcome of the last one, and that is the one judged.
struct Case {
    // Shown by SCOPED_TRACE when a check fails, since the failing line is the same for the whole
    // table.
    const char* what;
    std::function<Outcome(Receiver&)> set;
    SetStatus status;
    double value;                                  // returned, and held afterwards
    // Reads the state back. Where a call must also change companion fields, the function returns
    // -99 if one of them is wrong; no row expects -99, so the comparison with value fails.
    std::function<double(const Receiver&)> held;
};

using S = SetStatus;

// Given directly as the held function where the upper edge is the whole check, and called from a
// lambda where the lower edge must match first.
double edgeOf(const Receiver& r) { return r.state().upperEdgeHz; }

// The table is built on the first call and shared afterwards. The lambdas capture nothing and get
// their receiver as an argument, so the rows stay independent of one another.
const std::vector<Case>& cases() {
    static const std::vector<Case> table = {
        {"attenuator 1", [](Receiver& r) { return outcome(r.setAttenuator(1)); }, S::Applied, 1,
         [](const Receiver& r) { return r.state().attenuator; }},
        {"attenuator 5", [](Receiver& r) { return outcome(r.setAttenuator(5)); }, S::Adjusted, 2,
         [](const Receiver& r) { return r.state().attenuator; }},
        {"attenuator -1", [](Receiver& r) { return outcome(r.setAttenuator(-1)); }, S::Adjusted, 0,
         [](const Receiver& r) { return r.state().attenuator; }},
        {"IF gain 4", [](Receiver& r) { return outcome(r.setIfGain(4)); }, S::Adjusted, 3,
         [](const Receiver& r) { return r.state().ifGain; }},
        {"antenna 1", [](Receiver& r) { return outcome(r.setAntenna(1)); }, S::Applied, 1,
         [](const Receiver& r) { return r.state().antenna; }},
        {"antenna 2", [](Receiver& r) { return outcome(r.setAntenna(2)); }, S::Refused, 0,
         [](const Receiver& r) { return r.state().antenna; }},
        {"volume 0.25", [](Receiver& r) { return outcome(r.setVolume(0.25)); }, S::Applied, 0.25,
         [](const Receiver& r) { return r.state().volume; }},
        {"volume 1.5", [](Receiver& r) { return outcome(r.setVolume(1.5)); }, S::Adjusted, 1.0,
         [](const Receiver& r) { return r.state().volume; }},
        {"volume NaN", [](Receiver& r) { return outcome(r.setVolume(kNaN)); }, S::Refused, 0.5,
         [](const Receiver& r) { return r.state().volume; }},
        {"AGC off", [](Receiver& r) { return outcome(r.setAgcMode(-1)); }, S::Applied, -1,
         [](const Receiver& r) { return r.state().agcMode; }},
        {"AGC 3", [](Receiver& r) { return outcome(r.setAgcMode(3)); }, S::Refused, 0,
         [](const Receiver& r) { return r.state().agcMode; }},
        {"I/Q gain 2.5", [](Receiver& r) { return outcome(r.setIqGain(2.5)); }, S::Refused, 1.0,
         [](const Receiver& r) { return r.state().iqGain; }},
        {"I/Q gain NaN", [](Receiver& r) { return outcome(r.setIqGain(kNaN)); }, S::Refused, 1.0,
         [](const Receiver& r) { return r.state().iqGain; }},
        {"I/Q phase -45", [](Receiver& r) { return outcome(r.setIqPhaseDeg(-45)); }, S::Applied, -45,
         [](const Receiver& r) { return r.state().iqPhaseDeg; }},
        {"I/Q phase 46", [](Receiver& r) { return outcome(r.setIqPhaseDeg(46)); }, S::Refused, 0,
         [](const Receiver& r) { return r.state().iqPhaseDeg; }},
        {"I/Q delay 2", [](Receiver& r) { return outcome(r.setIqSampleDelay(2)); }, S::Refused, 0,
         [](const Receiver& r) { return r.state().iqSampleDelay; }},
        {"noise reduction 1.2", [](Receiver& r) { return outcome(r.setNoiseReductionStrength(1.2)); }, S::Refused,
         0.5, [](const Receiver& r) { return r.state().noiseReductionStrength; }},
        {"output level 3", [](Receiver& r) { return outcome(r.setOutputLevel(3)); }, S::Refused, 0,
         [](const Receiver& r) { return r.state().outputLevel; }},
        {"output -1", [](Receiver& r) { return outcome(r.setOutputSelect(-1)); }, S::Refused, 0,
         [](const Receiver& r) { return r.state().outputSelect; }},
        {"step index 4", [](Receiver& r) { return outcome(r.setTuningStepIndex(4)); }, S::Applied, 4,
         [](const Receiver& r) { return r.state().tuningStepHz == 1000 ? r.state().tuningStepIndex : -99; }},
        {"step index 11", [](Receiver& r) { return outcome(r.setTuningStepIndex(11)); }, S::Adjusted, 10,
         [](const Receiver& r) { return r.state().tuningStepHz == 1000000 ? r.state().tuningStepIndex : -99; }},
        {"step 2000 Hz", [](Receiver& r) { return outcome(r.setTuningStepHz(2000)); }, S::Applied, 2000,
         [](const Receiver& r) { return r.state().tuningStepIndex == 0 ? r.state().tuningStepHz : -99; }},
        {"step 0 Hz", [](Receiver& r) { return outcome(r.setTuningStepHz(0)); }, S::Refused, 10,
         [](const Receiver& r) { return r.state().tuningStepHz; }},
        {"bandwidth 7000", [](Receiver& r) { return outcome(r.setBandwidthHz(7000)); }, S::Applied, 7000,
         [](const Receiver& r) { return r.state().bandwidthHz; }},
        {"bandwidth 30000", [](Receiver& r) { return outcome(r.setBandwidthHz(30000)); }, S::Refused, 3000,
         [](const Receiver& r) { return r.state().bandwidthHz; }},
        {"sample rate 0", [](Receiver& r) { return outcome(r.setSampleRate(0)); }, S::Refused, 48000,
         [](const Receiver& r) { return r.state().sampleRate; }},
        {"input mode 3", [](Receiver& r) { return outcome(r.setInputMode(3)); }, S::Refused, 1,
         [](const Receiver& r) { return r.state().inputMode; }},
        {"reference 3", [](Receiver& r) { return outcome(r.setReferenceSource(3)); }, S::Refused, 0,
         [](const Receiver& r) { return r.state().referenceSource; }},
        {"trim 20000", [](Receiver& r) { return outcome(r.setReferenceTrimHz(20000)); }, S::Refused, 0,
         [](const Receiver& r) { return r.state().referenceTrimHz; }},
        // A mode brings its pass band and the filter box bandwidth with it.
        {"DRM", [](Receiver& r) { return outcome(r.setMode(kModeDrm)); }, S::Applied, kModeDrm,
         [](const Receiver& r) {
             // Both edges and the bandwidth must have arrived together with the mode: 6000 to
             // 18000 Hz inside 24000 Hz. The mode number alone would not show that.
             const ReceiverState& s = r.state();
             return s.upperEdgeHz == 18000 && s.lowerEdgeHz == 6000 && s.bandwidthHz == 24000 ? s.mode : -99;
         }},
        {"mode 10", [](Receiver& r) { return outcome(r.setMode(10)); }, S::Refused, kModeUsb,
         [](const Receiver& r) { return r.state().mode; }},
        // The remote's "M USB 100000": a pass band the filter box cannot hold fits it.
        {"USB 100000 Hz wide", [](Receiver& r) { return outcome(r.setMode(kModeUsb, 100000)); }, S::Adjusted, kModeUsb,
         [](const Receiver& r) {
             // The value returned is the mode, not the width, and USB is what a new receiver
             // already has. The edges show that the call did something: the upper one goes from
             // 2700 to 3000 Hz.
             return r.state().upperEdgeHz == 3000 && r.state().lowerEdgeHz == 300 ? r.state().mode : -99;
         }},
        // "M USB 1" and "M AM 1": the narrowest band the box holds is 1 Hz wide.
        {"USB 1 Hz wide", [](Receiver& r) { return outcome(r.setMode(kModeUsb, 1)); }, S::Applied, kModeUsb,
         [](const Receiver& r) {
             // USB counts the width upwards from its lower edge: 300 + 1 = 301.
             return r.state().upperEdgeHz == 301 && r.state().lowerEdgeHz == 300 ? r.state().mode : -99;
         }},
        {"AM 1 Hz wide", [](Receiver& r) { return outcome(r.setMode(kModeAm, 1)); }, S::Adjusted, kModeAm,
         [](const Receiver& r) {
             // AM takes half the width as its upper edge. Half of 1 Hz is less than the 1 Hz edge
             // the receiver ends with, hence Adjusted here where the same width in USB is Applied.
             return r.state().upperEdgeHz == 1 && r.state().lowerEdgeHz == 0 ? r.state().mode : -99;
         }},
        {"DRM 60000 Hz wide", [](Receiver& r) { return outcome(r.setMode(kModeDrm, 60000)); }, S::Adjusted, kModeDrm,
         [](const Receiver& r) { return r.state().upperEdgeHz == 24000 ? r.state().mode : -99; }},
        {"mode with width -2", [](Receiver& r) { return outcome(r.setMode(kModeAm, -2)); }, S::Refused, kModeUsb,
         [](const Receiver& r) { return r.state().mode; }},
        {"AM 6000 Hz wide", [](Receiver& r) { return outcome(r.setMode(kModeAm, 6000)); }, S::Applied, kModeAm,
         [](const Receiver& r) {
             // The width spans both sides of the carrier, so 6000 Hz gives an upper edge of 3000
             // and a lower edge of 0.
             return r.state().upperEdgeHz == 3000 && r.state().lowerEdgeHz == 0 ? r.state().mode : -99;
         }},
        {"pass band 2400/200", [](Receiver& r) { return outcome(r.setPassband(2400, 200)); }, S::Applied, 2400,
         [](const Receiver& r) { return r.state().lowerEdgeHz == 200 ? edgeOf(r) : -99; }},
        {"pass band 30000/0", [](Receiver& r) { return outcome(r.setPassband(30000, 0)); }, S::Refused, 2700, edgeOf},
        {"pass band upside down", [](Receiver& r) { return outcome(r.setPassband(100, 200)); }, S::Refused, 2700,
         edgeOf},
        {"AM pass band 3000/300",
         [](Receiver& r) {
             // The mode has to be set first because the rule for the lower edge depends on it: USB
             // accepts a lower edge of 200 in a case above, while AM takes the 300 asked for here
             // to 0 and keeps the upper edge.
             r.setMode(kModeAm);
             return outcome(r.setPassband(3000, 300));
         },
         S::Adjusted, 3000, [](const Receiver& r) { return r.state().lowerEdgeHz == 0 ? edgeOf(r) : -99; }},
        {"tuned 40 MHz", [](Receiver& r) { return outcome(r.setTunedHz(40000000)); }, S::Adjusted, 30000000,
         [](const Receiver& r) { return r.state().tuning.tunedHz; }},
        {"tuned -5", [](Receiver& r) { return outcome(r.setTunedHz(-5)); }, S::Adjusted, 0,
         [](const Receiver& r) { return r.state().tuning.tunedHz; }},
        {"three steps up", [](Receiver& r) { return outcome(r.stepTuning(3)); }, S::Applied, 7000030,
         [](const Receiver& r) { return r.state().tuning.tunedHz; }},
        {"R on half a step",
         [](Receiver& r) {
             // The step must be set before rounding. With the 10 Hz step of a new receiver,
             // 7000500 is already a multiple and would stay where it is.
             r.setTuningStepIndex(4);  // 1 kHz
             r.setTunedHz(7000500);
             // 7000500 lies exactly between 7000000 and 7001000, and the tie goes down.
             return outcome(r.roundToStep());
         },
         S::Applied, 7000000, [](const Receiver& r) { return r.state().tuning.tunedHz; }},
        {"R past half a step",
         [](Receiver& r) {
             r.setTuningStepIndex(4);
             // One hertz beyond the middle is enough to round up to 7001000.
             r.setTunedHz(7000501);
             return outcome(r.roundToStep());
         },
         S::Applied, 7001000, [](const Receiver& r) { return r.state().tuning.tunedHz; }},
        // A band the receiver does not move (real input: centre .. centre + 24 kHz).
        {"in a fixed band", [](Receiver& r) { return outcome(r.setFixedBandTuning(7020000, 7000000)); }, S::Applied,
         7020000, [](const Receiver& r) { return r.state().tuning.centerHz == 7000000 ? r.state().tuning.tunedHz : -99; }},
        {"out of a fixed band", [](Receiver& r) { return outcome(r.setFixedBandTuning(6990000, 7000000)); },
         S::Refused, 7000000, [](const Receiver& r) { return r.state().tuning.tunedHz; }},
        // A centre no plan entry is near (the configuration's largest field) is taken to the
        // limit, and the tuning rule recentres on the tuned frequency.
        {"centre 3 GHz", [](Receiver& r) { return outcome(r.setTuning(7100000, 3000000000LL)); }, S::Adjusted, 7100000,
         [](const Receiver& r) { return r.state().tuning.centerHz < 7200000 ? r.state().tuning.tunedHz : -99; }},
    };
    return table;
}

// Walks the table and holds each row to four checks: the status, the returned value, the held
// value, and whether a rule is named.
TEST(ReceiverSetters, ApplyAdjustOrRefuseByTheirRule) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.what);
        // A new receiver for each row keeps an applied change from leaking into the next one, and
        // gives the refused rows a known state to be compared with.
        Receiver r;
        const Outcome o = c.set(r);
        EXPECT_EQ(o.status, c.status);
        EXPECT_EQ(o.value, c.value);
        // The same number is expected from the result and from the state. For a refusal that means
        // the setter returns what it kept, not what was asked: antenna 2 returns 0.
        EXPECT_EQ(c.held(r), c.value);
        // Whatever was not applied as asked says which rule held.
        EXPECT_EQ(o.rule.empty(), c.status == SetStatus::Applied) << o.rule;
    }
}

// Makes several changes before reading the parameters, so one that was dropped or overwritten by a
// later setter shows up.
TEST(ReceiverSetters, TheParametersFollowEveryChange) {
    Receiver r;
    r.setMode(kModeCw);
    r.setIfGain(3);
    r.setAgcMode(1);
    r.setNoiseReduction(true);
    const ReceiverParams& p = r.params();
    EXPECT_EQ(p.mode, kModeCw);
    // The CW window is 300 Hz wide around 800 Hz, from 650 to 950, which is why the filter is
    // probed at 800 further down.
    EXPECT_EQ(p.upperEdgeHz, 950);
    EXPECT_EQ(p.lowerEdgeHz, 650);
    EXPECT_EQ(p.bandwidthHz, 2000);
    // Follows from the IF gain of 3 set above.
    EXPECT_EQ(p.levelOffsetDb, -40.0);
    EXPECT_EQ(p.agcMode, 1);
    EXPECT_EQ(p.noiseReduction, 1);
    // The filter passes the CW window and stops the rest.
    auto gain = [&](double hz) {
        // Turns a frequency into a filter bin at 48000 Hz, the rate of a new receiver. The cast
        // drops the fraction: with 4096 points, 800 Hz gives 68.27 and so bin 68, about 797 Hz,
        // still well inside the window.
        const ComplexD& h = p.filterResponse[static_cast<int>(hz * kFftSize / 48000)];
        return std::hypot(h.re, h.im);
    };
    EXPECT_GT(gain(800), 1.5);
    // 2000 Hz is more than 1 kHz above the upper edge, so the probe stays clear of the filter's
    // slope.
    EXPECT_LT(gain(2000), 0.01);
}

// The centre rule of each input mode: a tuned frequency inside the received band keeps
// the centre; one outside it moves the band to it.
TEST(ReceiverSetters, EachInputModeRecentresByItsOwnBand) {
    struct Tune {
        int inputMode;
        int32_t tunedHz;
        // Whether the centre must differ after tuning. Where it goes is left open, and the switch
        // below checks the band instead.
        bool moves;
    };
    const Tune tunes[] = {
        {0, 7010000, false}, {0, 7030000, true},   // I/Q stereo: centre +- 24 kHz
        {1, 7015000, false}, {1, 6990000, true},   // real: centre .. centre + 24 kHz
        {2, 7010000, false}, {2, 7030000, true},   // USBrx: 12 kHz above the centre, +- 7 kHz
    };
    // Each input mode appears twice, once with a frequency its band holds and once with one
    // outside it.
    for (const Tune& t : tunes) {
        SCOPED_TRACE(testing::Message() << "input " << t.inputMode << " to " << t.tunedHz);
        Receiver r;
        // The input mode comes before the tuning because it decides which frequencies around the
        // centre count as received.
        r.setInputMode(t.inputMode);
        r.setTuning(7000000, 6995000);
        // USBrx receives centre + 5 kHz to centre + 19 kHz, so 7000000 would lie outside a band
        // centred on 6995000. 7007000 is the middle of that band: 6995000 + 12000.
        if (t.inputMode == 2) r.setTuning(7007000, 6995000);
        // Read back from the receiver rather than assumed, so the comparison below concerns the
        // next call alone.
        const int32_t before = r.state().tuning.centerHz;
        // It is the centre that gives way. The tuned frequency comes back exactly as asked, also
        // when the band has to move.
        EXPECT_EQ(r.setTunedHz(t.tunedHz).value, t.tunedHz);
        const Tuning& now = r.state().tuning;
        EXPECT_EQ(now.centerHz != before, t.moves);
        // Wherever the centre went, the tuned frequency lies in the band now.
        switch (t.inputMode) {
        case 0: EXPECT_LE(std::abs(now.tunedHz - now.centerHz), 24000); break;
        case 1: EXPECT_TRUE(now.tunedHz >= now.centerHz && now.tunedHz <= now.centerHz + 24000); break;
        // For example, 7010000 - 12000 - 6995000 = 3000 is within 7000 and the centre stays, while
        // 7030000 gives 23000 and the centre has to move.
        case 2: EXPECT_LE(std::abs(now.tunedHz - 12000 - now.centerHz), 7000); break;
        }
        // The chain reads the parameters, not the state, so a moved centre has to reach both.
        EXPECT_EQ(r.params().centerHz, now.centerHz);
    }
}

TEST(ReceiverSetters, ObserversHearOfChangesOnlyAndCanBeForgotten) {
    Receiver r;
    std::vector<uint32_t> heard;
    // The observer gets a mask of change bits, and the returned number is what forget() needs
    // later.
    const int id = r.observe([&](uint32_t changes) { heard.push_back(changes); });
    r.setAntenna(1);
    r.setAntenna(1);  // no change
    r.setAntenna(7);  // refused
    r.setMode(kModeDrm);
    r.setTunedHz(7100000);
    // Five setter calls have been made, and the repeated and the refused one must stay silent.
    // ASSERT stops the test here, since the next lines index the vector.
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_EQ(heard[0], change::kAntenna);
    // One call that changes three things is reported once, with the bits combined.
    EXPECT_EQ(heard[1], change::kMode | change::kPassband | change::kBandwidth);
    EXPECT_EQ(heard[2], change::kTuning);
    r.forget(id);
    // A real change, from 1 back to 0, so the unchanged count shows the observer is gone and not
    // merely that nothing happened.
    r.setAntenna(0);
    EXPECT_EQ(heard.size(), 3u);

    // A connected chain gets the parameters at once and after every change.
    int published = 0;
    int32_t lastMode = -1;
    // The callback already runs during this call, so a chain has parameters before the first
    // setter is used.
    r.connectParams([&](const ReceiverParams& p) {
        ++published;
        lastMode = p.mode;
    });
    EXPECT_EQ(published, 1);
    // The receiver is still in DRM, so this is a real change. It touches the pass band as well as
    // the mode, yet publishes once.
    r.setMode(kModeLsb);
    EXPECT_EQ(published, 2);
    EXPECT_EQ(lastMode, kModeLsb);
}

} // namespace
} // namespace kv
