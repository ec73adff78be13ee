/*
 * Turns counts of seconds into a clock text and a one-line progress bar; progressBar takes its
 * elapsed and remaining times from clockText, and neither keeps state between calls.
 */
#include "batch/Progress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kv::batch {

std::string clockText(double seconds) {
    // Rounded before it is split, so 59.6 gives 1:00 and not 0:60; a negative time left, from more
    // audio done than the total, shows as 0:00.
    const long s = std::lround(std::max(0.0, seconds));
    char text[32];
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    return text;
}

std::string progressBar(const ProgressFigures& p, int width) {
    const double fraction =
        p.audioTotal > 0.0 ? std::clamp(p.audioDone / p.audioTotal, 0.0, 1.0) : 0.0;
    // Rounded down, so the last cell fills only at the full total: 0.99 of 24 cells gives 23.
    const int filled = static_cast<int>(fraction * width);
    std::string bar(static_cast<std::size_t>(width) + 2, '.');
    bar.front() = '[';
    bar.back() = ']';
    std::fill(bar.begin() + 1, bar.begin() + 1 + filled, '#');
    char tail[96];
    if (p.elapsed > 0.0 && p.audioDone > 0.0) {
        const double speed = p.audioDone / p.elapsed; // times real time
        const double left = (p.audioTotal - p.audioDone) / speed;
        std::snprintf(tail, sizeof tail, " %3d%%  %s elapsed  %.0fx  %s left",
                      static_cast<int>(fraction * 100.0), clockText(p.elapsed).c_str(), speed,
                      clockText(left).c_str());
    } else {
        std::snprintf(tail, sizeof tail, " %3d%%  %s elapsed", static_cast<int>(fraction * 100.0),
                      clockText(p.elapsed).c_str());
    }
    bar.append(tail);
    return bar;
}

} // namespace kv::batch
