#include "dsp/SinCos.h"
#include "dsp/VectorAsin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace kv {
namespace {

constexpr double kPi = std::numbers::pi;

// Distance in units of the last place of the reference value (for references below
// 2^-100, none of which occur here, in units of ulp(2^-100)).
double ulpError(double value, double reference) {
    const double scale = std::max(std::fabs(reference), std::ldexp(1.0, -100));
    const double ulp = std::nextafter(scale, INFINITY) - scale;
    return std::fabs(value - reference) / ulp;
}

// Every quadrant and both sides of each switch point, sampled densely, plus the angles
// at the edges of the reduction and the exact multiples of pi/4 as doubles.
TEST(SinCos, WithinAnUlpOrTwoOfTheLibraryOverTheLoopRange) {
    std::vector<double> angles;
    constexpr int kSteps = 200000;
    for (int n = -kSteps; n <= kSteps; ++n)
        angles.push_back(1.25 * kPi * n / kSteps);
    for (int k = -5; k <= 5; ++k) {
        const double x = k * (kPi / 4.0);
        for (double v : {x, std::nextafter(x, -INFINITY), std::nextafter(x, INFINITY)})
            angles.push_back(v);
    }
    for (double tiny : {1e-300, 1e-20, 1e-9, -1e-9})
        angles.push_back(tiny);

    for (double x : angles) {
        double s, c;
        sinCos(x, s, c);
        ASSERT_LE(ulpError(s, std::sin(x)), 2.0) << x;
        ASSERT_LE(ulpError(c, std::cos(x)), 2.0) << x;
    }
}

// Turning an exact pair by up to six loop steps, against sin and cos of the sum in extended
// precision: the absolute error stays below 2 ulp of 1 over the whole step range.
TEST(SinCos, TurningByAFewStepsStaysWithinTwoUlpOfOne) {
    const double tolerance = 2.0 * std::numeric_limits<double>::epsilon();
    for (int k = -40; k <= 40; ++k) {
        const double x = 0.0785 * k; // -3.14 .. 3.14
        double s, c;
        sinCos(x, s, c);
        for (int j = -300; j <= 300; ++j) {
            const double d = 0.12 * j / 300.0;
            double ts, tc;
            turnSinCos(s, c, d, ts, tc);
            const long double sum = static_cast<long double>(x) + d;
            ASSERT_NEAR(ts, static_cast<double>(std::sin(sum)), tolerance) << x << " " << d;
            ASSERT_NEAR(tc, static_cast<double>(std::cos(sum)), tolerance) << x << " " << d;
        }
    }
}

TEST(SinCos, OutsideTheReductionRangeFallsBackToTheLibrary) {
    for (double x : {4.0, -7.5, 1e6}) {
        double s, c;
        sinCos(x, s, c);
        EXPECT_EQ(s, std::sin(x)) << x;
        EXPECT_EQ(c, std::cos(x)) << x;
    }
    double s, c;
    sinCos(std::numeric_limits<double>::quiet_NaN(), s, c);
    EXPECT_TRUE(std::isnan(s) && std::isnan(c));
}

// Dense over [-1, 1], both sides of the switch at 1/2, the ends, tiny arguments.
TEST(VectorAsin, WithinTwoUlpOfTheLibraryOverTheWholeRange) {
    std::vector<double> xs;
    constexpr int kSteps = 400000;
    for (int n = -kSteps; n <= kSteps; ++n) xs.push_back(static_cast<double>(n) / kSteps);
    for (double x : {0.5, -0.5, 1.0, -1.0})
        for (double v : {x, std::nextafter(x, 0.0), std::nextafter(x, 2.0 * x)})
            if (std::fabs(v) <= 1.0) xs.push_back(v);
    for (double tiny : {1e-300, -1e-20, 1e-9}) xs.push_back(tiny);
    for (double x : xs) ASSERT_LE(ulpError(vectorAsin(x), std::asin(x)), 2.0) << x;
    EXPECT_TRUE(std::isnan(vectorAsin(NAN)));
}

} // namespace
} // namespace kv
