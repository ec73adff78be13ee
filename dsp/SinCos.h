#pragma once
// Sine and cosine together for the angles the receive loops keep: a carrier phase wrapped
// into [-pi, pi] and phase errors in [-pi/2, pi/2]. Within about 1 ulp of the correctly
// rounded values, in a fraction of the time of std::sin plus std::cos, and with a short
// chain from the angle to the result.
//
// Method: x = k pi/2 + r with k = -2..2 the nearest quadrant and |r| <= pi/4, then minimax
// polynomials for sin r and cos r, then the quadrant's swap and signs. Angles outside
// [-5 pi/4, 5 pi/4] (never produced by the loops) go to the C library.

#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "dsp/simd/Vector.h"

namespace kv {

namespace sincos_detail {

// pi/2 split in three: kPio2Hi and kPio2Mid hold its first and second 33 bits, kPio2Lo
// the rest (its own rounding is below 1e-37). k * kPio2Hi is exact for the small k used
// here, and so is x - k * kPio2Hi (both are multiples of ulp(x) and the difference is at
// most pi/4); the two later subtractions round once each. So the reduced angle is within
// an ulp of x - k pi/2 even where it cancels almost to zero (sin next to +-pi, cos next to
// +-pi/2), where two parts would leave an error of 1e-26, a large part of the result.
inline constexpr double kPio2Hi = 1.57079632673412561417e+00;
inline constexpr double kPio2Mid = 6.07710050630396597660e-11;
inline constexpr double kPio2Lo = 2.02226624879595063154e-21;
inline constexpr double kPio4 = 0.78539816339744830962;
inline constexpr double kPi5o4 = 3.92699081698724154808;

// Minimax coefficients on [-pi/4, pi/4] (z = r^2), relative error below 2^-58 for
//   sin r = r + r z (S1 + S2 z + ... + S6 z^5)
//   cos r = 1 - z/2 + z^2 (C1 + C2 z + ... + C6 z^5)
inline constexpr double S1 = -1.66666666666666324348e-01;
inline constexpr double S2 = 8.33333333332248946124e-03;
inline constexpr double S3 = -1.98412698298579493134e-04;
inline constexpr double S4 = 2.75573137070700676789e-06;
inline constexpr double S5 = -2.50507602534068634195e-08;
inline constexpr double S6 = 1.58969099521155010221e-10;
inline constexpr double C1 = 4.16666666666666019037e-02;
inline constexpr double C2 = -1.38888888888741095749e-03;
inline constexpr double C3 = 2.48015872894767294178e-05;
inline constexpr double C4 = -2.75573143513906633035e-07;
inline constexpr double C5 = 2.08757232129817482790e-09;
inline constexpr double C6 = -1.13596475577881948265e-11;

// c0 + c1 z + ... + c5 z^5 with z2 = z^2, in Estrin's order: three independent pairs, so
// the latency is three multiply-add steps instead of five. The rounding differs from
// Horner's only far below an ulp of the result, since every term beyond c0 is scaled
// down by z <= 0.62 and the first coefficient dominates.
inline double estrin5(double z, double z2, double c0, double c1, double c2, double c3,
                      double c4, double c5) {
    const double a = c0 + c1 * z, b = c2 + c3 * z, c = c4 + c5 * z;
    return a + z2 * (b + z2 * c);
}

} // namespace sincos_detail

// sin r and cos r for |r| <= pi/4, without branches (the polynomial part of sinCos).
inline void sinCosReduced(double r, double& sn, double& cs) {
    using namespace sincos_detail;
    const double z = r * r, z2 = z * z;
    sn = r + (r * z) * estrin5(z, z2, S1, S2, S3, S4, S5, S6);
    // cos r = w + ((1 - w) - z/2 + z^2 P) with w = 1 - z/2 rounded: (1 - w) - z/2 is the
    // rounding error of w, recovered exactly, so the result is good to about 1 ulp even
    // where z/2 is large against 1 - cos r.
    const double hz = 0.5 * z, w = 1.0 - hz;
    cs = w + (((1.0 - w) - hz) + z2 * estrin5(z, z2, C1, C2, C3, C4, C5, C6));
}

// sinCos for |x| <= 5 pi/4 only (a wrapped carrier phase), always inline: a call in a
// loop would send all of the loop's state through memory.
KV_ALWAYS_INLINE void sinCosNear(double x, double& s, double& c) {
    using namespace sincos_detail;
    // The nearest quadrant k without a branch (a branch on it would be mispredicted
    // wherever a loop's phase wanders about a quadrant's edge, as it does in noise): the
    // magic constant 1.5 * 2^52 rounds x 2/pi to the nearest integer in the addition, and
    // the sum's last two bits are k mod 4 (read from its bits, so that a NaN, which a
    // poisoned state can bring, gives some quadrant rather than an undefined conversion).
    constexpr double kRound = 6755399441055744.0;
    const double shifted = x * (2.0 * std::numbers::inv_pi) + kRound;
    const double kd = shifted - kRound;
    const double r = ((x - kd * kPio2Hi) - kd * kPio2Mid) - kd * kPio2Lo;

    double sn, cs;
    sinCosReduced(r, sn, cs);
    // sin(r + k pi/2) and cos(r + k pi/2) by quadrant k mod 4 = 0: (s, c), 1: (c, -s),
    // 2: (-s, -c), 3: (-c, s).
    const auto q = static_cast<unsigned>(std::bit_cast<std::uint64_t>(shifted) & 3);
    const double first = (q & 1) ? cs : sn, second = (q & 1) ? sn : cs;
    s = (q & 2) ? -first : first;
    c = ((q + 1) & 2) ? -second : second;
}

inline void sinCos(double x, double& s, double& c) {
    if (!(std::fabs(x) <= sincos_detail::kPi5o4)) { // also NaN
        s = std::sin(x);
        c = std::cos(x);
        return;
    }
    sinCosNear(x, s, c);
}

// sin(x + d) and cos(x + d) from s = sin x, c = cos x and an angle |d| <= 0.12 (the sum of
// up to six carrier-loop steps), by the addition theorem:
//   sin(x + d) = s + (c sin d + s (cos d - 1)),  cos(x + d) = c + (s (-sin d) + c (cos d - 1)),
// the large term added last so that the result rounds once at its own scale. For |d| <=
// 0.12 the series below stop at terms below 2e-18 of the result: sin d to d^9 (next term
// d^11/11! < 2e-18), cos d - 1 to d^10 (next term d^12/12! < 2e-20). So the results are
// within about an ulp plus the errors of s and c; with both from sinCos, 2 ulp at most.
inline void turnSinCos(double s, double c, double d, double& sOut, double& cOut) {
    const double d2 = d * d, d4 = d2 * d2;
    const double sinD = d + (d * d2) * ((-1.0 / 6.0 + d2 * (1.0 / 120.0)) +
                                        d4 * (-1.0 / 5040.0 + d2 * (1.0 / 362880.0)));
    const double cosDm1 = d2 * ((-0.5 + d2 * (1.0 / 24.0)) +
                                d4 * ((-1.0 / 720.0 + d2 * (1.0 / 40320.0)) + d4 * (-1.0 / 3628800.0)));
    sOut = s + (c * sinD + s * cosDm1);
    cOut = c + (s * -sinD + c * cosDm1);
}

} // namespace kv
