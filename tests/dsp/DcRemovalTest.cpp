#include "dsp/DcRemoval.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace kv {
namespace {

// x[n] -= d; d = d (1 - k) + x[n] k, one value at a time.
double plainRemoval(std::vector<double>& x, double d, double k) {
    for (double& v : x) {
        const double in = v;
        v = in - d;
        d = d * (1.0 - k) + in * k;
    }
    return d;
}

// The runs of eight against the plain recursion: two signals and the two parts of complex
// values, over three blocks (each starting from the estimate the last left), with a
// block that ends inside a run.
TEST(DcRemoval, RunsOfEightFollowTheSampleBySampleEstimate) {
    for (int count : {2048, 2045}) {
        for (double k : {1.0 / 50.0, 1.0 / 60.0}) {
            SCOPED_TRACE(testing::Message() << count << " values, k = " << k);
            std::mt19937 rng(count);
            std::normal_distribution<double> noise(0.0, 300.0);
            double dx = 40.0, dy = -3.0, dRe = 0.0, dIm = 1000.0;
            double plainX = dx, plainY = dy, plainRe = dRe, plainIm = dIm;
            for (int block = 0; block < 3; ++block) {
                std::vector<double> x(count), y(count), re(count), im(count);
                std::vector<ComplexD> z(count);
                for (int n = 0; n < count; ++n) {
                    x[n] = 2000.0 + noise(rng);
                    y[n] = noise(rng);
                    z[n] = {re[n] = -500.0 + noise(rng), im[n] = noise(rng)};
                }
                std::vector<double> x1 = x, y1 = y;
                removeRunningDcTwo(x1.data(), y1.data(), count, dx, dy, k);
                removeRunningDcComplex(z.data(), count, dRe, dIm, k);
                plainX = plainRemoval(x, plainX, k);
                plainY = plainRemoval(y, plainY, k);
                plainRe = plainRemoval(re, plainRe, k);
                plainIm = plainRemoval(im, plainIm, k);
                // A few ulp at the scale of the values (thousands: an ulp is 4.5e-13);
                // the groups of four before reached 3.6e-12 here.
                constexpr double kTolerance = 1e-11;
                for (int n = 0; n < count; ++n) {
                    ASSERT_NEAR(x1[n], x[n], kTolerance) << "block " << block << ", " << n;
                    ASSERT_NEAR(y1[n], y[n], kTolerance) << "block " << block << ", " << n;
                    ASSERT_NEAR(z[n].re, re[n], kTolerance) << "block " << block << ", " << n;
                    ASSERT_NEAR(z[n].im, im[n], kTolerance) << "block " << block << ", " << n;
                }
                EXPECT_NEAR(dx, plainX, kTolerance);
                EXPECT_NEAR(dy, plainY, kTolerance);
                EXPECT_NEAR(dRe, plainRe, kTolerance);
                EXPECT_NEAR(dIm, plainIm, kTolerance);
            }
        }
    }
}

} // namespace
} // namespace kv
