#pragma once
// The progress texts of kalvendor-demod: bars for a terminal, one line per finished file
// otherwise.

#include <cstdint>
#include <string>

namespace kv::batch {

struct ProgressFigures {
    double audioDone = 0.0;   // seconds of recording processed
    double audioTotal = 0.0;  // seconds of recording in all
    double elapsed = 0.0;     // seconds of wall time
};

// "[#########.........]  45%  0:03 elapsed  512x  0:04 left", `width` characters of bar.
std::string progressBar(const ProgressFigures& p, int width);

// h:mm:ss or m:ss.
std::string clockText(double seconds);

} // namespace kv::batch
