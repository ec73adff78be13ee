/*
 * Sweeps vectorAsin over its domain and compares each result with std::asin, counting the error in
 * units of the reference's last place, so the bound of 2 is relative except close to zero.
 */
#include "dsp/VectorAsin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace kv {
namespace {

// The floor of 2^-100 keeps the divisor a normal number: at reference 0 the unit is 2^-152, not
// the smallest subnormal.
double ulpError(double value, double reference) {
    const double scale = std::max(std::fabs(reference), std::ldexp(1.0, -100));
    const double ulp = std::nextafter(scale, INFINITY) - scale;
    return std::fabs(value - reference) / ulp;
}

// Dense over [-1, 1], both sides of the switch at 1/2, the ends, tiny arguments.
TEST(VectorAsin, WithinTwoUlpOfTheLibraryOverTheWholeRange) {
    std::vector<double> xs;
    constexpr int kSteps = 400000;
    for (int n = -kSteps; n <= kSteps; ++n) xs.push_back(static_cast<double>(n) / kSteps);
    // The step towards 2x moves away from zero, so for 1 and -1 it leaves the domain and the
    // filter drops it.
    for (double x : {0.5, -0.5, 1.0, -1.0})
        for (double v : {x, std::nextafter(x, 0.0), std::nextafter(x, 2.0 * x)})
            if (std::fabs(v) <= 1.0) xs.push_back(v);
    for (double tiny : {1e-300, -1e-20, 1e-9}) xs.push_back(tiny);
    for (double x : xs) ASSERT_LE(ulpError(vectorAsin(x), std::asin(x)), 2.0) << x;
    EXPECT_TRUE(std::isnan(vectorAsin(NAN)));
}

} // namespace
} // namespace kv
