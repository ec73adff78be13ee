#pragma once
// The command line of kalvendor-demod.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kv::batch {

struct DemodOptions {
    std::optional<int> mode;           // mode index; default: the recording's, else USB
    std::optional<int64_t> tuneHz;     // absolute receive frequency
    std::optional<int64_t> offsetHz;   // receive frequency relative to the centre
    std::optional<int64_t> centreHz;   // the recording's centre, over its INFO header
    std::optional<double> bandwidthHz; // pass-band width from the lower edge
    std::optional<double> lowHz, highHz;
    int agcMode = 0;                   // -1 off, 0 normal, 1 fast, 2 slow
    bool noiseBlanker = false;
    bool autoIqBalance = false;
    double iqGain = 1.0;
    double iqPhaseDeg = 0.0;
    int iqDelay = 0;                   // the wave player plays with no sample delay
    std::string outFile;               // -o: one input only
    std::string outDir;                // --out-dir
    int jobs = 0;                      // 0: one per core
    bool quiet = false;
    std::vector<std::string> inputs;
};

enum class ParseResult { Run, Help, Version, Usage };

// Parses argv; on Usage, `error` says what is wrong.
ParseResult parseArguments(int argc, const char* const* argv, DemodOptions& options,
                           std::string& error);

std::string usageText();
// The --version text: the program, its version and its licence, GNU style.
std::string versionText();

// The mode index of a name (FM, AM, USB, LSB, CW, DRM, C-QAM, UBs, LBs, AMs; any case).
std::optional<int> modeByName(const std::string& name);
const char* modeName(int mode);

// The output path of one input: -o, or the input's name with ".<mode>.wav" in place of
// ".wav", in --out-dir or beside the input.
std::string outputPathFor(const DemodOptions& options, const std::string& input, int mode);

} // namespace kv::batch
