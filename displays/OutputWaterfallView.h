#pragma once
// The waterfall of the demodulated output: its own 4096-point spectrum of each block of
// decimated output samples, 0 Hz at the bottom to the bandwidth at the top, 2 pixels per
// block. GUI thread only.

#include <optional>
#include <vector>

#include "displays/AuxView.h"
#include "displays/SettingsRadioGroup.h"

namespace kv {

// Seconds across a plot `plotWidth` pixels wide at 2 pixels per block of 4096 samples
// taken at 2 * bandwidthHz per second (plus one); 1 for a bandwidth that gives none.
int outputWaterfallDivisions(int plotWidth, int bandwidthHz);
// Intensity (not yet clamped) of a magnitude for the output waterfall.
int outputWaterfallIntensity(double magnitude);

class OutputWaterfallView final : public AuxView {
public:
    OutputWaterfallView(AuxWindowState& state, FeedMailbox* feeds);
    ~OutputWaterfallView() override;

    const Rect& plot() const { return plot_; }
    int divisions() const { return n_; }

protected:
    void buildState() override;
    void repaint(Canvas& canvas) override;
    void block(Canvas& canvas, int32_t value, const std::vector<uint8_t>& data) override;
    void command(int command) override;
    void zoomAt(Point client) override;

private:
    void drawFrequencyScale(Canvas& canvas);
    void drawZoomBar(Canvas& canvas);
    void drawColourBar(Canvas& canvas);

    std::optional<SettingsRadioGroup> colour_;
    int t_ = 0;
    Rect client_{}, plot_{}, timeAxis_{}, scale_{}, zoomBar_{}, mouseArea_{};
    int x_ = 0;
    int p_ = 0;
    aux::ZoomBar zoom_;
    int n_ = 16;
    std::vector<double> window_;
    std::vector<ComplexD> spectrum_;
    std::vector<double> magnitudes_;
    std::vector<double> rows_;
};

} // namespace kv
