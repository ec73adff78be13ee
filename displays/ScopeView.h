#pragma once
// The time oscilloscope: each block of 2048 demodulated output samples replaces the
// picture, one dot per sample and pixel column around the centre line; positive samples
// go downward, +-16383 reach the plot's edges. Points that fall outside the window are not
// drawn. GUI thread only.

#include <optional>
#include <vector>

#include "displays/AuxView.h"
#include "displays/SettingsRadioGroup.h"

namespace kv {

// The trace colour of a colour command of the oscilloscope's menu.
Color scopeTraceColour(int command);

// The row of a sample in a plot from `top` to `bottom`.
int scopeRow(int top, int bottom, double sample);

class ScopeView final : public AuxView {
public:
    ScopeView(AuxWindowState& state, FeedMailbox* feeds);
    ~ScopeView() override;

    const Rect& plot() const { return plot_; }
    Color traceColour() const { return trace_; }

protected:
    void buildState() override;
    void repaint(Canvas& canvas) override;
    void block(Canvas& canvas, int32_t value, const std::vector<uint8_t>& data) override;
    void command(int command) override;

private:
    std::optional<SettingsRadioGroup> colour_;
    Color trace_ = rgb(255, 255, 233);
    Rect plot_{}, axis_{}, margin_{};
};

} // namespace kv
