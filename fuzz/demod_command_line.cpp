// Fuzz target: kalvendor-demod's command line. The input is split into arguments at NUL
// bytes; whatever they are, parsing ends in a run, help, the version or a usage error with
// a message, and a run's options are all inside the ranges the tool documents, so that
// every output name it would plan can be formed.

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "batch/DemodOptions.h"
#include "dsp/Modes.h"
#include "fuzz/FuzzSupport.h"

using kv::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> words(1, "kalvendor-demod");
    std::string word;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            words.push_back(word);
            word.clear();
        } else {
            word += static_cast<char>(data[i]);
        }
    }
    if (!word.empty()) words.push_back(word);
    std::vector<const char*> argv;
    for (const std::string& w : words) argv.push_back(w.c_str());

    kv::batch::DemodOptions o;
    std::string error;
    const kv::batch::ParseResult result =
        kv::batch::parseArguments(static_cast<int>(argv.size()), argv.data(), o, error);
    if (result == kv::batch::ParseResult::Usage) {
        check(!error.empty());
        return 0;
    }
    if (result != kv::batch::ParseResult::Run) return 0;
    check(!o.inputs.empty());
    check(!o.mode || (*o.mode >= 0 && *o.mode < kv::kModeCount));
    check(o.agcMode >= -1 && o.agcMode <= 2);
    check(o.iqDelay >= -1 && o.iqDelay <= 1);
    check(std::isfinite(o.iqGain) && o.iqGain >= 0.5 && o.iqGain <= 2.0);
    check(std::isfinite(o.iqPhaseDeg) && std::fabs(o.iqPhaseDeg) <= 45.0);
    check(o.jobs >= 0 && o.jobs <= 1024);
    for (const auto& hz : {o.bandwidthHz, o.lowHz, o.highHz})
        check(!hz || (std::isfinite(*hz) && *hz >= 0.0 && *hz <= 100000.0));
    check(!(o.tuneHz && o.offsetHz));
    check(o.outFile.empty() || (o.inputs.size() == 1 && o.outDir.empty()));
    for (const std::string& input : o.inputs)
        for (int mode = 0; mode < kv::kModeCount; ++mode)
            check(!kv::batch::outputPathFor(o, input, mode).empty());
    return 0;
}
