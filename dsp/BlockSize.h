#pragma once
// The fixed sizes of the receive chain: every transform has 4096 points (4^6) and every
// captured buffer carries 2048 I/Q frames, zero-padded to one transform.

namespace kv {

inline constexpr int kFftPower = 6;     // fft(power, ...) with N = 4^power
inline constexpr int kFftSize = 4096;   // points per transform, bins per spectrum
inline constexpr int kBlockSize = 2048; // samples per captured buffer and per audio block

} // namespace kv
