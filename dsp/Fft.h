#pragma once
// The one complex FFT of the receiver, in place on N = 4^power points (power 1..6; the
// receive chain always uses 6, N = 4096).
//
//   forward: X[k] = sum_n x[n] e^(-j 2pi nk/N)          (no scaling)
//   inverse: x[n] = (1/N) sum_k X[k] e^(+j 2pi nk/N)
//
// Both in natural order: bin k < N/2 is the frequency k fs/N, bin k >= N/2 is (k-N) fs/N.
// The twiddle tables are built once for the whole process; a call allocates nothing and
// may run on several threads at the same time (its scratch lives on the caller's stack,
// 64 KiB).

#include "dsp/ComplexD.h"

namespace kv {

// inverse: 0 forward, non-zero inverse. Throws std::invalid_argument for a power outside
// 1..6.
void fft(int power, int inverse, ComplexD* data);

// The forward transform of data whose upper half (N/2 .. N-1) is zero padding: that half
// is never read, so it may hold anything; the result fills all N points. Power 1..6.
void fftZeroPadded(int power, ComplexD* data);

// Overlap-add of the inverse transform x of `spectrum` (not changed), N = 4^power points,
// power 2..6: y[n] = x[n] + tail[n], then tail[n] = x[N/2 + n], for n < N/2. The same
// values as the inverse transform followed by the additions, without storing x.
void inverseFftOverlapAdd(int power, const ComplexD* spectrum, ComplexD* tail, ComplexD* y);

// The forward transform of N = 4^power real values x (power 2..6): all N bins of `out`,
// the ones fft() gives for x with zero imaginary parts, to rounding (here the upper half
// is exactly conj(X[N - k])). One complex transform of N/2 points in two of N/4 and a
// split step: half the work. Throws std::invalid_argument for a power outside 2..6.
void realFft(int power, const double* x, ComplexD* out);

} // namespace kv
