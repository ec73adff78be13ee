#pragma once
// The waterfall of the receiver input: frequency upward, time from left to right, one
// colour per spectral magnitude; an envelope strip of the input samples above it, a
// frequency scale in kHz, the zoom bar with the zoomed scale and a colour bar. GUI thread
// only.

#include <optional>
#include <vector>

#include "displays/AuxView.h"
#include "displays/SettingsRadioGroup.h"

namespace kv {

// The scale count: kHz of the displayed band, negative for an I/Q band centred on the
// reference (-(rate/1000)), else rate/2000 from 0.
int waterfallScaleCount(int inputMode, int sampleRate);

// The ticks of the frequency scale from the bottom (y = bottom) upward, one per kHz of
// the count t; `labelled` on every fifth kHz.
struct ScaleTick {
    int y;
    int kHz;
    bool labelled;
};
std::vector<ScaleTick> waterfallScaleTicks(int t, int top, int bottom);

// The magnitude shown by each row from the bottom, over the bins of `magnitudes`, at zoom
// z and offset o: the largest of the bins the row covers.
void waterfallRows(const double* magnitudes, int bins, int rows, double z, double o, std::vector<double>& out);

// Intensity 0 .. 255 (not yet clamped) of a magnitude for the input waterfall.
int waterfallIntensity(double magnitude);

class WaterfallView final : public AuxView {
public:
    WaterfallView(AuxWindowState& state, FeedMailbox* feeds);
    ~WaterfallView() override;

    const Rect& plot() const { return plot_; }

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

    std::optional<SettingsRadioGroup> timeSpan_, colour_;
    int t_ = 0;
    Rect client_{}, plot_{}, strip_{}, timeAxis_{}, scale_{}, zoomBar_{}, mouseArea_{};
    aux::Sweep sweep_;
    aux::ZoomBar zoom_;
    int n_ = 16;
    std::vector<double> magnitudes_;
    std::vector<double> rows_;
};

} // namespace kv
