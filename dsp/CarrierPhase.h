#pragma once
// The carrier phase of a phase-locked loop, sample by sample, arranged so that the loop's
// chain from one step to the next is as short as it can be.
//
// A carrier loop turns its phase by a step per sample, and the step of sample n is a
// linear form of the carrier, a sin(phi_n) + b cos(phi_n), with a and b from the input
// sample and the loop gain. Computed in the plain order, each sample waits for the sine
// and cosine of the phase, which wait for the last step: about fifty cycles per sample.
// Here no sample waits for a sine or cosine:
//
//  - Every fourth sample the phase is an anchor: its exact sinCos runs beside the loop,
//    and it serves the four samples from three to six samples later. With phi_n =
//    phi_anchor + u, u the sum of the steps since the anchor (|u| <= 6 x 0.02), the
//    form is A cos u + B sin u, where A and B need only the anchor's sine and cosine,
//    ready long before. As a polynomial in u with those coefficients (formAhead), the
//    chain from one step to the next is one addition and four multiply-add levels.
//
//  - The sine and cosine of each sample, for the loop's outputs, are its anchor's turned by
//    u (turnSinCos): the loop records both per sample, and the turns run afterwards on
//    whole vectors (the outputs do not feed back). Nothing accumulates from sample to
//    sample, so the pair stays within about 2 ulp of sin and cos of the phase: u is the
//    steps' sum before the phase's own rounding, a few half ulps of pi from the phase
//    difference.
//
// The steps must stay within +-0.02 radians per sample.

#include <numbers>

#include "dsp/SinCos.h"

namespace kv {

class CarrierPhase {
public:
    explicit CarrierPhase(double phase) : phi_(phase) {
        sinCos(phi_, anchorSin_, anchorCos_);
        nextSin_ = anchorSin_;
        nextCos_ = anchorCos_;
    }

    // The current sample's phase, radians in [-pi, pi], its anchor's sine and cosine, and
    // the turn from the anchor: sin and cos of the phase are turnSinCos(anchorSin(),
    // anchorCos(), turn()).
    double phase() const { return wrap(phi_); }
    double anchorSin() const { return anchorSin_; }
    double anchorCos() const { return anchorCos_; }
    double turn() const { return turn_; }

    // base + a sin(phi) + b cos(phi) at the current sample's phase: A cos u + B sin u
    // with u = turn() and the anchor's A = a sin + b cos, B = a cos - b sin, as the series
    // to u^Degree (7 or 9). For |u| <= 0.12 the first term left out is below 1.1e-12 |a, b|
    // (Degree 7) or 1.7e-16 |a, b| (Degree 9). base is added first, so that a term
    // waiting for the last step joins the chain early.
    template <int Degree>
    KV_ALWAYS_INLINE double formAhead(double base, double a, double b) const {
        static_assert(Degree == 7 || Degree == 9);
        const double A = a * anchorSin_ + b * anchorCos_, B = a * anchorCos_ - b * anchorSin_;
        const double u = turn_, u2 = u * u, u4 = u2 * u2;
        // Each pair c_2k + c_2k+1 u of the series, then Estrin's scheme.
        const double q0 = B * u + (base + A);
        const double q1 = (B * (-1.0 / 6.0)) * u + A * (-1.0 / 2.0);
        const double q2 = (B * (1.0 / 120.0)) * u + A * (1.0 / 24.0);
        const double q3 = (B * (-1.0 / 5040.0)) * u + A * (-1.0 / 720.0);
        const double low = (q1 * u2 + q0) + (q3 * u2 + q2) * u4;
        if constexpr (Degree == 7) {
            return low;
        } else {
            const double q4 = (B * (1.0 / 362880.0)) * u + A * (1.0 / 40320.0);
            return q4 * (u4 * u4) + low;
        }
    }

    // Moves to the next sample, the phase turned by step. position is the current
    // sample's index in its group of four, counted from the block's first sample; the
    // loops unroll their groups, so that it is a constant in each copy.
    //
    // The phase is wrapped into [-pi, pi] at the anchors only: in between it runs at most
    // four steps past pi, where its sums round on the same grid as those of the wrapped
    // phase (both lie between 2 and 4 in magnitude, and 2 pi as a double is an even
    // multiple of that grid's spacing), so the wrapped phases come out the same.
    KV_ALWAYS_INLINE void advance(double step, int position) {
        phi_ += step;
        turn_ += step;
        turnFromNext_ += step;
        if (position == 0) { // an anchor here, in use from three samples on
            phi_ = wrap(phi_);
            sinCosNear(phi_, nextSin_, nextCos_);
            turnFromNext_ = 0.0;
        } else if (position == 3) {
            anchorSin_ = nextSin_;
            anchorCos_ = nextCos_;
            turn_ = turnFromNext_;
        }
    }

private:
    static double wrap(double phi) {
        constexpr double kPi = std::numbers::pi;
        if (phi > kPi)
            phi -= 2.0 * kPi;
        if (phi < -kPi)
            phi += 2.0 * kPi;
        return phi;
    }

    double phi_;
    double anchorSin_, anchorCos_, turn_ = 0.0;        // the current sample's anchor
    double nextSin_, nextCos_, turnFromNext_ = 0.0;    // the next anchor
};

} // namespace kv
