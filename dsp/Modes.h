#pragma once
// Demodulation mode indices, as stored in the settings field `mode`.

namespace kv {

inline constexpr int kModeFm = 0;
inline constexpr int kModeAm = 1;
inline constexpr int kModeUsb = 2;
inline constexpr int kModeLsb = 3;
inline constexpr int kModeCw = 4;
inline constexpr int kModeDrm = 5;
inline constexpr int kModeCquam = 6;
inline constexpr int kModeUsbSync = 7; // "UBs"
inline constexpr int kModeLsbSync = 8; // "LBs"
inline constexpr int kModeAmSync = 9;  // "AMs"
inline constexpr int kModeCount = 10;

} // namespace kv
