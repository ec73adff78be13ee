#include "dsp/ReceiveFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "dsp/Fft.h"
#include "dsp/Modes.h"

namespace kv {
namespace {

std::vector<int> setBins(const ReceiveFilter& f) {
    std::vector<int> bins;
    for (int i = 0; i < kFftSize; ++i) {
        if (f.passMask[i] == 1.0)
            bins.push_back(i);
        else
            EXPECT_EQ(f.passMask[i], 0.0) << i;
    }
    return bins;
}

TEST(PassbandTable, SetsTheBinsBetweenTheEdges) {
    struct Case {
        double lower, upper;
        int sampleRate;
        int first, last;
    };
    const Case cases[] = {
        {650.0, 950.0, 48000, 55, 81},     // CW
        {300.0, 2700.0, 11025, 111, 1003}, // USB
        {0.0, 3000.0, 48000, 0, 256},      // AM
        {6000.0, 18000.0, 11025, 2229, 4095}, // DRM's upper edge lies beyond the table
        {-500.0, 100.0, 48000, 0, 8},      // a negative edge starts at bin 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lower << ".." << c.upper << " Hz at " << c.sampleRate);
        auto f = std::make_unique<ReceiveFilter>();
        f->passMask[3000] = 1.0; // stale content is cleared
        f->lowerEdgeHz = c.lower;
        f->upperEdgeHz = c.upper;
        BuildPassbandTable(*f, c.sampleRate);
        const auto bins = setBins(*f);
        ASSERT_FALSE(bins.empty());
        EXPECT_EQ(bins.front(), c.first);
        EXPECT_EQ(bins.back(), c.last);
        EXPECT_EQ(static_cast<int>(bins.size()), c.last - c.first + 1);
    }
}

// Magnitude of the designed response at a frequency, Hz (negative below the carrier).
double responseAt(const ReceiveFilter& f, double hz, int sampleRate) {
    int bin = static_cast<int>(std::lround(hz * kFftSize / sampleRate));
    bin = (bin + kFftSize) % kFftSize;
    return std::hypot(f.filterResponse[bin].re, f.filterResponse[bin].im);
}

TEST(FilterMask, AmMaskPassesThreeKilohertzEachSideAndStopsBeyond) {
    auto f = std::make_unique<ReceiveFilter>();
    f->lowerEdgeHz = 300.0; // AM designs from 0 Hz whatever the lower edge was
    f->upperEdgeHz = 3000.0;
    BuildPassbandTable(*f, 48000);
    int hookCalls = 0;
    DesignFilterMask(*f, kModeAm, 48000, [&](const ReceiveFilter& designed) {
        ++hookCalls;
        EXPECT_EQ(&designed, f.get());
    });
    EXPECT_EQ(hookCalls, 1);
    EXPECT_EQ(f->lowerEdgeHz, 0.0);

    // Pass band gain 2 (the design's own scale).
    for (double hz : {-2800.0, -1500.0, -400.0, 400.0, 1500.0, 2800.0})
        EXPECT_NEAR(responseAt(*f, hz, 48000), 2.0, 0.02) << hz;
    for (double hz : {-3300.0, -6000.0, -12000.0, 3300.0, 6000.0, 12000.0, 23000.0})
        EXPECT_LT(responseAt(*f, hz, 48000), 0.002) << hz;

    // The impulse response has at most 2049 taps, so a 2048-sample block padded to 4096
    // points is filtered without wrap-around.
    ComplexD h[kFftSize];
    for (int i = 0; i < kFftSize; ++i)
        h[i] = f->filterResponse[i];
    fft(kFftPower, 1, h);
    for (int n = 2049; n < kFftSize; ++n)
        ASSERT_LT(std::hypot(h[n].re, h[n].im), 1e-12) << n;
}

TEST(FilterMask, UsbMaskKeepsItsLowerEdge) {
    auto f = std::make_unique<ReceiveFilter>();
    f->lowerEdgeHz = 300.0;
    f->upperEdgeHz = 2700.0;
    BuildPassbandTable(*f, 48000);
    DesignFilterMask(*f, kModeUsb, 48000);
    EXPECT_EQ(f->lowerEdgeHz, 300.0);
    EXPECT_NEAR(responseAt(*f, 1500.0, 48000), 2.0, 0.02);
    EXPECT_LT(responseAt(*f, 100.0, 48000), 0.01);
    EXPECT_LT(responseAt(*f, 3100.0, 48000), 0.01);
}

// A filter whose response is 1 everywhere, to watch the shift and the sideband masks.
std::unique_ptr<ReceiveFilter> flatFilter() {
    auto f = std::make_unique<ReceiveFilter>();
    for (auto& h : f->filterResponse)
        h = {1.0, 0.0};
    return f;
}

TEST(ShiftAndMask, ShiftsTheTunedBinToZeroAndNegatesOddShiftsOnOddCalls) {
    auto f = flatFilter();
    f->centerHz = 7000000;
    f->tunedHz = 7000036; // 36 Hz = 3.07 bins at 48000 Hz
    std::vector<ComplexD> in(kFftSize, ComplexD{0.0, 0.0}), out(kFftSize);
    in[3] = {1.0, 0.5};

    std::vector<double> atZero;
    for (int call = 1; call <= 4; ++call) {
        ShiftAndMask(*f, kModeAm, 48000, in.data(), out.data());
        atZero.push_back(out[0].re);
        if (call >= 2) {
            const double sign = call % 2 ? -1.0 : 1.0;
            EXPECT_EQ(out[0].im, 0.5 * sign);
            for (int i = 1; i < kFftSize; ++i)
                ASSERT_EQ(std::hypot(out[i].re, out[i].im), 0.0) << i;
        }
    }
    // Call 1 is odd and uses the stored shift (0); call 2 computes 3.
    EXPECT_EQ(atZero, (std::vector<double>{0.0, 1.0, -1.0, 1.0}));
    EXPECT_EQ(f->binShift, 3);
    EXPECT_EQ(f->shiftCallCount, 4);
}

TEST(ShiftAndMask, BinShiftByModeAndOffset) {
    struct Case {
        int mode;
        int offsetHz; // tuned - centre
        int sampleRate;
        int expected;
    };
    const Case cases[] = {
        {kModeUsb, 0, 48000, 0},
        {kModeAm, -36, 48000, -3},
        {kModeUsb, 30000, 48000, 2048},   // beyond fs/2: clamped
        {kModeLsb, -30000, 48000, -2048},
        {kModeDrm, 12036, 48000, 3},      // DRM listens 12 kHz below
        {kModeDrm, 52000, 48000, 3413},   // and is not clamped
        {kModeFm, 1000, 11025, 371},
        {kModeAm, 1000, 0, 0},            // no sample rate: no shift instead of a crash
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", offset " << c.offsetHz);
        auto f = flatFilter();
        f->centerHz = 14000000;
        f->tunedHz = 14000000 + c.offsetHz;
        std::vector<ComplexD> in(kFftSize, ComplexD{1.0, 0.0}), out(kFftSize);
        ShiftAndMask(*f, c.mode, c.sampleRate, in.data(), out.data());
        ShiftAndMask(*f, c.mode, c.sampleRate, in.data(), out.data());
        EXPECT_EQ(f->binShift, c.expected);
    }
}

TEST(ShiftAndMask, SidebandMasksClearTheUnwantedBins) {
    struct Case {
        int mode;
        int first, last; // cleared bins, inclusive; first > last: none
    };
    const Case cases[] = {
        {kModeLsb, 0, 2047},      {kModeCw, 0, 2047},        {kModeUsb, 2048, 4095},
        {kModeDrm, 2048, 4095},   {kModeLsbSync, 10, 2047},  {kModeUsbSync, 2048, 4085},
        {kModeFm, 1, 0},          {kModeAm, 1, 0},           {kModeCquam, 1, 0},
        {kModeAmSync, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode);
        auto f = flatFilter();
        f->tunedHz = f->centerHz = 12000; // DRM then shifts by -12 kHz: keep it at 0
        if (c.mode == kModeDrm)
            f->tunedHz = 24000;
        std::vector<ComplexD> in(kFftSize, ComplexD{2.0, -1.0}), out(kFftSize);
        ShiftAndMask(*f, c.mode, 48000, in.data(), out.data());
        ShiftAndMask(*f, c.mode, 48000, in.data(), out.data());
        ASSERT_EQ(f->binShift, 0);
        for (int i = 0; i < kFftSize; ++i) {
            const bool cleared = i >= c.first && i <= c.last;
            ASSERT_EQ(out[i].re, cleared ? 0.0 : 2.0) << i;
            ASSERT_EQ(out[i].im, cleared ? 0.0 : -1.0) << i;
        }
    }
}

TEST(ShiftAndMask, MultipliesByTheFilterResponse) {
    auto f = std::make_unique<ReceiveFilter>();
    for (int i = 0; i < kFftSize; ++i)
        f->filterResponse[i] = {0.5, i == 7 ? 2.0 : 0.0};
    std::vector<ComplexD> in(kFftSize, ComplexD{1.0, 1.0}), out(kFftSize);
    ShiftAndMask(*f, kModeAm, 48000, in.data(), out.data());
    EXPECT_EQ(out[0].re, 0.5);
    EXPECT_EQ(out[0].im, 0.5);
    EXPECT_EQ(out[7].re, 0.5 - 2.0); // (1 + j)(0.5 + 2j)
    EXPECT_EQ(out[7].im, 2.5);
}

// DRM's default edges at 11025 Hz reach beyond the table; the filter built from them
// must stay a finite filter, and so must everything the receive chain makes with it.
TEST(FilterMask, DrmEdgesAtTheLowestRateStayInsideTheTable) {
    auto f = std::make_unique<ReceiveFilter>();
    f->lowerEdgeHz = 6000.0;
    f->upperEdgeHz = 18000.0;
    f->tunedHz = 7012000;
    f->centerHz = 7000000;
    BuildPassbandTable(*f, 11025);
    DesignFilterMask(*f, kModeDrm, 11025);
    for (const auto& h : f->filterResponse)
        ASSERT_TRUE(std::isfinite(h.re) && std::isfinite(h.im));
    std::vector<ComplexD> in(kFftSize, ComplexD{100.0, -50.0}), out(kFftSize);
    for (int call = 0; call < 4; ++call) {
        ShiftAndMask(*f, kModeDrm, 11025, in.data(), out.data());
        fft(kFftPower, 1, out.data());
        for (const auto& v : out)
            ASSERT_TRUE(std::isfinite(v.re) && std::isfinite(v.im));
    }
}

} // namespace
} // namespace kv
