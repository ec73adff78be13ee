#pragma once
// One recording through the receive chain: opened by the wave player's rules, played
// into the chain by its recorded-file path block by block (2048 frames, the last one
// padded with silence), the two audio queues converted as the output thread converts
// them and written as a 16-bit stereo WAV file of the recording's length and rate.
//
// Plain C++ over the receiver object and the receive chain: no settings record, no front
// panel, no GUI.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "batch/DemodOptions.h"
#include "dsp/receive/ReceiverParams.h"
#include "receiver/Receiver.h"
#include "recording/WavFormat.h"

namespace kv::batch {

// The receiver set-up for one recording.
struct DemodPlan {
    int mode = 0;
    int sampleRate = 0;
    int32_t centreHz = 0;
    int32_t tunedHz = 0;
    double lowerEdgeHz = 0.0;
    double upperEdgeHz = 0.0;
    int64_t frames = 0;
};

// The receiver object of a plan, built from the command line (no settings file): the
// recording's rate and band as recorded, the plan's mode and pass band, the options'
// processing. False with the rule of the first setting the receiver refused.
bool setUpReceiver(const DemodOptions& options, const DemodPlan& plan, Receiver& receiver,
                   std::string& error);

// The receiver parameters of a plan: those of its receiver object, the filter designed
// for the plan's pass band as the panel designs it.
std::unique_ptr<ReceiverParams> receiverParams(const DemodOptions& options, const DemodPlan& plan);

// Called after every block with the frames done and the total; false stops the work.
using ProgressHook = std::function<bool(int64_t done, int64_t total)>;

// Demodulates `input` into `output` (written under a temporary name, renamed when
// complete). False with the reason in `error`; nothing is left under `output` then.
// `plan`, when given, receives the set-up used.
bool demodulateFile(const DemodOptions& options, const std::string& input,
                    const std::string& output, const ProgressHook& progress, std::string& error,
                    DemodPlan* plan = nullptr);

// The set-up for a recording with the given rate, frame count and settings block (null
// when it has none the player would apply): the options first, then the block, then the
// defaults. False with the reason when the options cannot be applied (a --tune without
// any known centre, a pass band or receive frequency the receiver refuses).
bool planFor(const DemodOptions& options, int sampleRate, int64_t frames, const WavHeader* header,
             DemodPlan& plan, std::string& error);

} // namespace kv::batch
