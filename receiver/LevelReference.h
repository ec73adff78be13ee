#pragma once
// The level references of the IF gain steps (0..3: IF -10, +0, +20, +40): the S-meter's
// and AGC bar's reference, and the extra offset of the panadapter trace, dB.

namespace kv {

struct IfGainReference {
    double levelDb = 10.0;
    double traceDb = 0.0;
};

constexpr IfGainReference ifGainReference(int ifGain) {
    switch (ifGain) {
    case 1: return {0.0, 0.0};
    case 2: return {-20.0, 0.0};
    case 3: return {-40.0, -20.0};
    default: return {10.0, 0.0};
    }
}

} // namespace kv
