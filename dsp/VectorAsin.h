#pragma once
// asin x for |x| <= 1 (NaN for NaN), without branches so that a loop over many bins runs
// on whole vectors, within 2 ulp of the correctly rounded value. The C library's asin is
// a call per bin that no loop can vectorise; a vector math library would bring vector
// types of one instruction set into a loop the compiler builds for two. The method and
// the coefficients are the classic ones (a rational approximation R of
// (asin x - x) / x^3 on [0, 1/4] in x^2):
//   |x| < 1/2:  asin x = x + x R(x^2)
//   |x| >= 1/2: asin x = pi/2 - 2 (s + s R(z)), z = (1 - |x|)/2, s = sqrt z, sign of x.

#include <cmath>

namespace kv {
namespace asin_detail {

inline constexpr double kPio2Hi = 1.57079632679489655800e+00;
inline constexpr double kPio2Lo = 6.12323399573676603587e-17;
inline constexpr double kPS0 = 1.66666666666666657415e-01, kPS1 = -3.25565818622400915405e-01;
inline constexpr double kPS2 = 2.01212532134862925881e-01, kPS3 = -4.00555345006794114027e-02;
inline constexpr double kPS4 = 7.91534994289814532176e-04, kPS5 = 3.47933107596021167570e-05;
inline constexpr double kQS1 = -2.40339491173441421878e+00, kQS2 = 2.02094576023350569471e+00;
inline constexpr double kQS3 = -6.88283971605453293030e-01, kQS4 = 7.70381505559019352791e-02;

// For a double or a vector of them (see ImageCorrection.cpp; a vector goes by reference
// only, as its calling convention differs between the builds for two instruction sets).
template <class T>
inline void asinRatioOf(const T& z, T& ratio) {
    const T p = z * (kPS0 + z * (kPS1 + z * (kPS2 + z * (kPS3 + z * (kPS4 + z * kPS5)))));
    const T q = 1.0 + z * (kQS1 + z * (kQS2 + z * (kQS3 + z * kQS4)));
    ratio = p / q;
}

inline double asinRatio(double z) {
    double ratio;
    asinRatioOf(z, ratio);
    return ratio;
}
} // namespace asin_detail

inline double vectorAsin(double x) {
    using namespace asin_detail;
    const double ax = std::fabs(x);
    const bool smallForm = ax < 0.5 || !(ax == ax);
    const double z = (1.0 - (ax < 0.5 ? 0.5 : ax)) * 0.5; // 1/4 where the small form is taken
    const double s = std::sqrt(z);
    const double r = asinRatio(smallForm ? x * x : z); // one division for either form
    const double small = x + x * r;
    const double large = kPio2Hi - (2.0 * (s + s * r) - kPio2Lo);
    const double signedLarge = x < 0.0 ? -large : large;
    return smallForm ? small : signedLarge;
}

} // namespace kv
