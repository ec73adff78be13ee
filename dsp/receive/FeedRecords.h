#pragma once
// The data the receive chain hands to the auxiliary windows, in the byte layout the
// windows read: the waterfall's input spectrum with the per-64-sample extremes, the
// decimated output for the output waterfall, the output block for the oscilloscope, and
// the signal-level word for the level trace.

#include <cstddef>
#include <cstdint>

#include "dsp/BlockSize.h"
#include "dsp/ComplexD.h"

namespace kv {

enum class FeedKind : uint8_t { LevelTrace, Waterfall, OutputWaterfall, Scope };

inline constexpr int kExtremePairs = 32;           // groups of 64 input samples
inline constexpr int kFeedPoints = kFftSize + kExtremePairs;  // 4128 ComplexD
inline constexpr int kScopeValues = kBlockSize + 16;          // 2064 doubles

// Input spectrum of the last even buffer, then 32 {maximum, minimum} pairs of the input.
struct SpectrumFeed {
    ComplexD bins[kFftSize];
    ComplexD extremes[kExtremePairs];  // re = maximum, im = minimum
};
static_assert(sizeof(SpectrumFeed) == 66048);

// 4097 decimated output samples as {value, 0}, then 31 zero entries.
struct OutputWaterfallFeed {
    ComplexD samples[kFeedPoints];
};
static_assert(sizeof(OutputWaterfallFeed) == 66048);

// The output waterfall takes every factor-th output sample, so that its 4096-point
// spectrum covers twice the display bandwidth; 1 for a bandwidth that gives no factor.
inline int32_t outputDecimationFactor(int32_t sampleRate, int32_t bandwidthHz) {
    const int32_t factor = bandwidthHz > 0 ? sampleRate / (2 * bandwidthHz) : 1;
    return factor > 0 ? factor : 1;
}

// The 2048 output samples of one block, then 16 values that are not read.
struct ScopeFeed {
    double samples[kScopeValues];
};
static_assert(sizeof(ScopeFeed) == 16512);

// Where the feeds go. The receive chain calls it on the capture thread while it holds the
// audio input lock, so an implementation must never wait for the GUI thread: it copies
// the record (into a bounded mailbox, say) and returns at once; the record is valid only
// during the call.
class FeedSink {
public:
    virtual ~FeedSink() = default;
    // Whether the window of this kind exists (a feed is prepared only for it).
    virtual bool wantsFeed(FeedKind kind) const = 0;
    // dataValue: the level word for LevelTrace, else 0. bytes: 0 for LevelTrace.
    virtual void deliverFeed(FeedKind kind, int32_t dataValue, const void* data,
                             std::size_t bytes) = 0;
};

} // namespace kv
