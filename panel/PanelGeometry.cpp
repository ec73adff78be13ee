/*
 * Divides the client rectangle into the panel's areas. The bottom edge fixes the middle line, the
 * middle line fixes where the lower half starts, and the other areas hang from these lines, the
 * outer edges and a grid of 128 columns across the width. No state is kept, so the same client
 * rectangle gives the same layout.
 */
#include "panel/PanelGeometry.h"

#include <algorithm>

namespace kv {

PanelLayout computePanelLayout(const Rect& client) {
    const int32_t L = client.left;
    const int32_t T = client.top;
    const int32_t R = std::max(client.right, L + 600);
    const int32_t B = std::max(client.bottom, T + 400);
    const int32_t W = R - L;
    const int32_t H = B - T;
    const int32_t M = B / 2;
    const int32_t U = M + 40;
    const int32_t D = B - 50;
    const int32_t u = std::min(W, H / 2);
    const int32_t quarter = (B - U) / 4;   // height of the read-out row
    const int32_t e = quarter / 2;         // height of one of the "F"/"R" buttons
    const int32_t z = 2 * u / 5;           // dial diameter
    const int32_t y0 = U + (B - U) / 3;    // dial top
    // For a 600 x 400 client at (0, 0), M is 200, U is 240 and D is 350, so the buttons start at
    // 350 - 4 * 110 / 6 = 277.
    const int32_t buttonsTop = D - 4 * (D - U) / 6;
    // Multiplies before dividing to keep the remainder: with W = 600 column 33 lies at 154, while
    // 33 * (600 / 128) would give 132.
    auto col = [&](int32_t n) { return L + n * W / 128; };

    PanelLayout p;
    p.panelRect = {L, T, R, B};
    p.spectrumRect = {L + 30, T + 20, R - 20, M};
    p.spectrumScaleRect = {L, T + 20, L + 30, M};
    p.freqAxisRect = {L + 30, M, R - 20, M + 40};
    p.freqAxisClickRect = {L + 30, M, R - 20, M + 20};
    p.filterRect = {L + 30, U, L + W / 4, D};
    p.filterScaleRect = {L, U, L + 30, D};
    p.bandwidthScaleRect = {L + 30, D, L + W / 4, D + 50};
    p.modeColumn1 = {col(33), U, col(48), D};
    p.modeColumn2 = {col(49), U, L + W / 2, D};
    p.sMeterRect = {col(65), U, col(80), U + quarter};
    p.readoutRect = {col(81), U, R - 20, U + quarter};
    p.fButtonRect = {R - 18, U, R - 2, U + e};
    p.rButtonRect = {R - 18, U + e, R - 2, U + 2 * e};
    p.dialRect = {R - 20 - z, y0, R - 20, y0 + z};
    p.buttonColumn1 = {col(65), buttonsTop, col(80), D};
    p.buttonColumn2 = {col(81), buttonsTop, col(96), D};
    p.volumeRect = {col(97), buttonsTop, col(99), D};
    p.antennaIndicator = {R - 40, T + 2, R - 30, T + 12};
    return p;
}

} // namespace kv
