#pragma once
// Every fast DSP kernel against its plain twin (Twins.h) on one set of inputs: what the
// twin test and the differential fuzzer both run. The tolerances are stated per kernel,
// relative to the scale of its input (a transform's to the sum of the magnitudes it adds,
// a recursion's to the largest input), so that a wrong value anywhere, not only rounding,
// exceeds them.

#include <cstdint>
#include <string>
#include <vector>

#include "dsp/BlockSize.h"
#include "dsp/ComplexD.h"

namespace kv::twin {

struct Inputs {
    ComplexD block[kFftSize];          // complex values (the upper half used by some kernels)
    int16_t frames[2 * kBlockSize];    // captured stereo frames
    int power = 6;                     // transform size 4^power, 2..6 (6: with the pair spectrum)
    double dcWeight = 1.0 / 60.0;      // k of the DC removal, 0 < k <= 1
    int delay = 0;                     // I/Q sample delay -1, 0, +1
    double iqGain = 1.0, iqPhaseDeg = 0.0;
    double outputScale = 1.0;
    double noiseReductionStrength = 0.5;  // 0..1
};

struct Finding {
    std::string kernel;
    double error;      // the largest difference, in units of the kernel's scale
    double tolerance;  // what it may be
};

// Runs every kernel and its twin; one finding per kernel.
std::vector<Finding> compareKernels(const Inputs& in);

} // namespace kv::twin
