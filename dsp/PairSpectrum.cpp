#include "dsp/PairSpectrum.h"

#include <cmath>
#include <cstring>
#include <numbers>

#include "dsp/BlockSize.h"
#include "dsp/simd/Dispatch.h"

namespace kv {

using simd::v8d; // four complex values

// Over both blocks, n = 0..4095, the window is 1 - cos(b n) on the first and
// 1 - cos(b (n + 1)) on the second, b = 2 pi / 2048 (two bins). Moving the second block up
// by 2048 samples turns its transform S[k] into (-1)^k S[k], and a product with
// cos(b n + c) is the mean of the spectrum moved by two bins either way, turned by e^(+jc)
// and e^(-jc). So, with F the first block's transform and indices mod 4096,
//   out[k] = F[k] - (F[k-2] + F[k+2]) / 2
//          + (-1)^k (S[k] - (e^(jb) S[k-2] + e^(-jb) S[k+2]) / 2).
KV_ALWAYS_INLINE void spectrumOfTwoBlocksOn(const ComplexD* __restrict first,
                                            const ComplexD* __restrict second,
                                            ComplexD* __restrict out) {
    const double c = 0.5 * std::cos(2.0 * std::numbers::pi / kBlockSize);
    const double s = 0.5 * std::sin(2.0 * std::numbers::pi / kBlockSize);
    // Lanes: re, im of four bins k..k+3; the sign (-1)^k, and j s as a swap with signs.
    const v8d sign = {1, 1, -1, -1, 1, 1, -1, -1};
    const v8d js = {-s, s, -s, s, -s, s, -s, s};
    const auto bins = [](const ComplexD* p, int k, v8d& v) { std::memcpy(&v, p + k, sizeof v); };
    // Bins 4 .. 4091 straight from the transforms; 4092 .. 4095 and 0 .. 3, whose
    // neighbours wrap around, from padded copies.
    ComplexD f[12], g[12];
    for (int i = 0; i < 12; ++i) {
        const int k = (kFftSize - 6 + i) % kFftSize; // 4090 .. 4095, 0 .. 5
        f[i] = first[k];
        g[i] = second[k];
    }
    ComplexD ends[8];
    const auto runAt = [&](const ComplexD* F, const ComplexD* S, int k, ComplexD* to) {
        v8d fk, fl, fh, sk, sl, sh;
        bins(F, k, fk);
        bins(F, k - 2, fl);
        bins(F, k + 2, fh);
        bins(S, k, sk);
        bins(S, k - 2, sl);
        bins(S, k + 2, sh);
        const v8d sum = sl + sh, difference = sl - sh;
        // e^(jb) S[k-2] + e^(-jb) S[k+2] = cos b (sum) + j sin b (difference), halved.
        const v8d swapped = __builtin_shufflevector(difference, difference, 1, 0, 3, 2, 5, 4, 7, 6);
        const v8d turned = c * sum + js * swapped;
        const v8d result = (fk - 0.5 * (fl + fh)) + sign * (sk - turned);
        std::memcpy(to, &result, sizeof result);
    };
    for (int k = 4; k + 4 <= kFftSize - 4; k += 4)
        runAt(first, second, k, out + k);
    // 4092 .. 4095 and 0 .. 3 from the copies (f[i] is bin 4090 + i mod 4096); both
    // start on an even bin, as the signs take it.
    runAt(f, g, 2, ends);
    runAt(f, g, 6, ends + 4);
    std::memcpy(out + kFftSize - 4, ends, 4 * sizeof(ComplexD));
    std::memcpy(out, ends + 4, 4 * sizeof(ComplexD));
}

void spectrumOfTwoBlocks(const ComplexD* __restrict first, const ComplexD* __restrict second,
                         ComplexD* __restrict out) {
    KV_DSP_RUN(spectrumOfTwoBlocksOn(first, second, out));
}

} // namespace kv
