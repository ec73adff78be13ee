/*
 * Turns one recording into one demodulated WAV file. planFor settles the rate, tuning and pass
 * band, and tries them on a throwaway receiver. demodulateFile then sets up a second receiver the
 * same way, links it to a receive chain, and calls the chain once per block. The chain pulls
 * frames from RecordingSource and leaves audio in two BlockQueue objects, which are converted and
 * written. The output takes its final name only at the commit after the last block.
 */
#include "batch/DemodJob.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "batch/WavInput.h"
#include "batch/WavOutput.h"
#include "dsp/BlockSize.h"
#include "dsp/Modes.h"
#include "dsp/OutputConversion.h"
#include "dsp/ReceiveFilter.h"
#include "dsp/receive/ReceiveChain.h"
#include "receiver/ModeDefaults.h"

namespace kv::batch {
namespace {

// The recording as the wave player hands it to the chain.
class RecordingSource final : public IqFileSource {
public:
    // left_ starts at the full frame count and falls by what each read returns, so isPlaying turns
    // false exactly when the count is used up or a read gives nothing.
    RecordingSource(WavInput& wav, int32_t delay) : wav_(wav), left_(wav.frameCount()), delay_(delay) {}
    bool isPlaying() const override { return left_ > 0; }
    int readFrames(int16_t* stereo, int frames) override {
        const int got = wav_.readFrames(stereo, frames);
        left_ = got > 0 ? left_ - got : 0; // a read error ends the recording
        return got;
    }
    void blockPlayed() override {}
    int32_t sampleDelay() const override { return delay_; } // --iq-delay

private:
    WavInput& wav_;
    int64_t left_;
    int32_t delay_;
};

// One block of one channel, as the output thread would take it from its queue.
class BlockQueue final : public SampleQueue {
public:
    int32_t queuedCount() const override { return 0; } // the writer keeps up
    void put(const double* values, int count) override {
        // The copy is capped at the array's size; a shorter put leaves the tail of the block as it
        // was.
        std::copy(values, values + std::min(count, kBlockSize), block);
        filled = true;
    }
    double block[kBlockSize] = {};
    bool filled = false;
};

} // namespace

bool setUpReceiver(const DemodOptions& o, const DemodPlan& plan, Receiver& r, std::string& error) {
    // The first setting the receiver refuses names its rule.
    const auto take = [&error](const auto& result) {
        if (!result.applied() && error.empty()) error = result.rule;
    };
    // Needed because take writes only into an empty text and the result is error.empty(): an old
    // message would hide a new refusal and report failure.
    error.clear();
    take(r.setSampleRate(plan.sampleRate));
    take(r.setInputMode(0));  // a recording is I/Q stereo
    take(r.setMode(plan.mode));
    take(r.setPassband(plan.upperEdgeHz, plan.lowerEdgeHz));
    take(r.setFixedBandTuning(plan.tunedHz, plan.centreHz));
    take(r.setAgcMode(o.agcMode));
    take(r.setNoiseBlanker(o.noiseBlanker));
    take(r.setAutoIqBalance(o.autoIqBalance));
    take(r.setIqSampleDelay(o.iqDelay));
    take(r.setIqGain(o.iqGain));
    take(r.setIqPhaseDeg(o.iqPhaseDeg));
    return error.empty();
}

// Repeats the set-up on a local receiver and copies its parameters out. The refusal text is
// dropped here; planFor is the call that reports it.
std::unique_ptr<ReceiverParams> receiverParams(const DemodOptions& o, const DemodPlan& plan) {
    Receiver r;
    std::string unused;
    setUpReceiver(o, plan, r, unused);
    return std::make_unique<ReceiverParams>(r.params());
}

bool planFor(const DemodOptions& o, int sampleRate, int64_t frames, const WavHeader* header,
             DemodPlan& plan, std::string& error) {
    plan.sampleRate = sampleRate;
    plan.frames = frames;
    // The option wins, then the header's mode if it lies within the mode table, then USB.
    plan.mode = o.mode ? *o.mode
                       : (header != nullptr && header->mode >= 0 && header->mode < kModeCount
                              ? header->mode
                              : kModeUsb);
    const bool knownCentre = o.centreHz.has_value() || header != nullptr;
    const int64_t centre = o.centreHz ? *o.centreHz : header != nullptr ? header->centerHz : 0;
    // Without a known centre the sum starts from 0, so --offset 1500 gives centre 0 and tuned
    // 1500: the offset alone still places the receiver correctly.
    int64_t tuned = centre + o.offsetHz.value_or(0);
    if (o.tuneHz) {
        if (!knownCentre) {
            error = "--tune needs the recording's centre frequency, and the file has no INFO "
                    "header with it: give --centre HZ (or use --offset)";
            return false;
        }
        tuned = *o.tuneHz;
    }
    // The sums are made in 64 bits and checked here, before the casts to 32 bits below could cut
    // them.
    if (centre > INT32_MAX || tuned < INT32_MIN || tuned > INT32_MAX) {
        error = "frequency out of range";
        return false;
    }
    plan.centreHz = static_cast<int32_t>(centre);
    plan.tunedHz = static_cast<int32_t>(tuned);

    double upper = 2700.0, lower = 300.0;
    defaultPassband(plan.mode, upper, lower);
    if (o.lowHz) lower = *o.lowHz;
    if (o.highHz) upper = *o.highHz;
    // FM and AM (and AMs) pass the band from the carrier up: their lower edge is 0.
    if (passesFromCarrier(plan.mode)) lower = 0.0;
    // Comes after the lower edge is final, since the width counts from it: --low 500 --bandwidth
    // 2000 in USB ends at 2500, while in AM the edge is 0 and the band ends at 2000.
    if (o.bandwidthHz) upper = lower + *o.bandwidthHz;
    if (!(upper > lower)) {
        error = "the pass band is empty: its upper edge must lie above the lower one";
        return false;
    }
    plan.lowerEdgeHz = lower;
    plan.upperEdgeHz = upper;
    // The receiver's own rules: what the panel would not tune, the tool does not either.
    auto receiver = std::make_unique<Receiver>();
    return setUpReceiver(o, plan, *receiver, error);
}

bool demodulateFile(const DemodOptions& o, const std::string& input, const std::string& output,
                    const ProgressHook& progress, std::string& error, DemodPlan* planOut) {
    WavInput wav;
    std::string reason;
    if (!wav.open(input, reason)) {
        error = "refused: " + reason;
        return false;
    }
    DemodPlan plan;
    if (!planFor(o, wav.sampleRate(), wav.frameCount(), wav.header(), plan, error)) return false;
    if (planOut != nullptr) *planOut = plan;

    RecordingSource source(wav, o.iqDelay);
    BlockQueue left, right;
    ReceivePorts ports;
    ports.leftQueue = &left;
    ports.rightQueue = &right;
    ports.player = &source;
    auto chain = std::make_unique<ReceiveChain>(ports);
    chain->setDisplaySkip(true); // nothing is drawn
    auto receiver = std::make_unique<Receiver>();
    if (!setUpReceiver(o, plan, *receiver, error)) return false;
    // The lambda holds chain by reference. chain is declared before receiver and so is destroyed
    // after it.
    receiver->connectParams([&chain](const ReceiverParams& p) { chain->publishParams(p); });

    WavOutput out;
    if (!out.open(output, plan.sampleRate, error)) return false;

    const double gain = outputGain(plan.mode, 0, 1.0);
    const std::vector<int16_t> silence(2 * kBlockSize, 0); // the live input is not used
    int16_t frames[2 * kBlockSize];
    int64_t done = 0;
    while (done < plan.frames) {
        if (!source.isPlaying()) {
            error = "read error in " + input;
            return false;
        }
        // Cleared before each block, so that audio left from the previous one cannot pass for new.
        left.filled = right.filled = false;
        chain->ProcessBuffer(silence.data());
        if (!left.filled || !right.filled) {
            error = "the receive chain gave no audio";
            return false;
        }
        toOutputFrames(left.block, right.block, gain, frames);
        // The last block is cut to the frames still due: 5000 frames in blocks of 2048 are written
        // as 2048, 2048 and 904.
        const int n = static_cast<int>(std::min<int64_t>(kBlockSize, plan.frames - done));
        if (!out.write(frames, n)) {
            error = "cannot write " + out.temporaryPath() + ": " + out.failure();
            return false;
        }
        done += n;
        if (progress && !progress(done, plan.frames)) {
            error = "interrupted";
            return false;
        }
    }
    return out.commit(error);
}

} // namespace kv::batch
