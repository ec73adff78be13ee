#include "panel/interaction/PanelToolTips.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "panel/interaction/ButtonRows.h"

namespace kv {
namespace {

Point centreOf(const Rect& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

Point rowCentreOf(const Rect& column, int row, int pitch) {
    return {(column.left + column.right) / 2, rowCentre(column, row, pitch)};
}

// Every control of the panel has its own one-line hint, at the default size and
// maximised on a large screen; the mode and push buttons' hints name the button under the
// pointer (their rows count from the bottom), and the gaps between buttons have none.
TEST(PanelToolTips, EveryControlHasItsOwnOneLineHint) {
    for (const Rect client : {Rect{0, 0, 750, 520}, Rect{0, 0, 1920, 1050}}) {
        SCOPED_TRACE(client.right);
        const PanelLayout l = computePanelLayout(client);
        struct Case {
            Point at;
            const char* begins;  // the words the hint starts with
        };
        const Case cases[] = {
            {centreOf(l.spectrumRect), "Panadapter"},
            {centreOf(l.freqAxisClickRect), "Frequency in kHz"},
            {centreOf(l.filterRect), "Filter box"},
            {centreOf(l.bandwidthScaleRect), "Audio frequency"},
            {centreOf(l.spectrumScaleRect), "Level in dB"},
            {centreOf(l.sMeterRect), "S-meter"},
            {centreOf(l.readoutRect), "Tuned frequency"},
            {centreOf(l.fButtonRect), "Opens the Select Frequency keypad"},
            {centreOf(l.rButtonRect), "Rounds"},
            {centreOf(l.dialRect), "Tuning dial"},
            {centreOf(l.volumeRect), "Volume"},
            {centreOf(l.antennaIndicator), "The antenna in use"},
            {rowCentreOf(l.modeColumn1, 0, 6), "FM:"},
            {rowCentreOf(l.modeColumn1, 4, 6), "CW:"},
            {rowCentreOf(l.modeColumn2, 0, 6), "DRM:"},
            {rowCentreOf(l.modeColumn2, 4, 6), "AMs:"},
            {rowCentreOf(l.buttonColumn1, 0, 4), "Attenuator"},
            {rowCentreOf(l.buttonColumn1, 1, 4), "IF gain"},
            {rowCentreOf(l.buttonColumn1, 2, 4), "Antenna"},
            {rowCentreOf(l.buttonColumn2, 0, 4), "Output"},
            {rowCentreOf(l.buttonColumn2, 1, 4), "Tuning step"},
            {rowCentreOf(l.buttonColumn2, 2, 4), "Automatic I/Q balance"},
        };
        std::set<std::string> seen;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.begins);
            const std::string tip(panelToolTip(l, c.at));
            EXPECT_EQ(tip.rfind(c.begins, 0), 0u) << tip;
            EXPECT_EQ(tip.find('\n'), std::string::npos);
            EXPECT_TRUE(seen.insert(tip).second) << "shared with another control";
        }
        // Every mode button has a hint of its own.
        for (const Rect& column : {l.modeColumn1, l.modeColumn2})
            for (int row = 0; row < 5; ++row) EXPECT_FALSE(panelToolTip(l, rowCentreOf(column, row, 6)).empty());
        // Above the top button of a column, and on the panel's bare background, nothing.
        EXPECT_TRUE(panelToolTip(l, {centreOf(l.modeColumn1).x, l.modeColumn1.top + 2}).empty());
        EXPECT_TRUE(panelToolTip(l, {l.panelRect.right - 5, l.panelRect.bottom - 5}).empty());
    }
}

} // namespace
} // namespace kv
