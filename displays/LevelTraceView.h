#pragma once
// The signal level trace: a chart recorder of the received level, one step per block,
// with the level bar, the dB scale, the zoom bar with its grid, the seconds axis, the
// antenna marks (cyan antenna 1, orange antenna 2) and the level log. While it is open it
// alternates the antennas at the chosen switch rate. GUI thread only.

#include <memory>
#include <optional>
#include <vector>

#include "displays/AuxView.h"
#include "displays/LevelLog.h"
#include "displays/LevelTraceLogic.h"
#include "displays/SettingsRadioGroup.h"
#include "settings/ProgramOptions.h"

namespace kv {

class LevelTraceView final : public AuxView {
public:
    // `options` (which outlives the view; null: no switch) tells the antenna switch port.
    LevelTraceView(AuxWindowState& state, FeedMailbox* feeds, const ProgramOptions* options = nullptr);
    ~LevelTraceView() override;

    const LevelLog& log() const { return log_; }
    const LevelTraceLogic& logic() const { return logic_; }
    const Rect& plot() const { return plot_; }
    // The antenna switch on a COM port the trace uses; by default the program's comPort.
    void setAntennaLines(AntennaLines* lines) { lines_ = lines; linesOverridden_ = true; }


protected:
    void buildState() override;
    void repaint(Canvas& canvas) override;
    void block(Canvas& canvas, int32_t level, const std::vector<uint8_t>& data) override;
    void command(int command) override;
    void zoomAt(Point client) override;
    void releaseState() override;

private:
    struct GridLine {
        int kind;  // 10, 5 or 1: the dB step that produced it
        int y;
    };
    void drawZoomBar(Canvas& canvas);
    void drawLogLabel(Canvas& canvas);
    void drawDbScale(Canvas& canvas);
    void startLog();
    AntennaLines* lines();

    int32_t switchPort() const;

    const ProgramOptions* options_;
    LevelTraceLogic logic_;
    LevelLog log_;
    std::optional<SettingsRadioGroup> videoBandwidth_, timeSpan_, switchRate_;
    Rect client_{}, plot_{}, timeAxis_{}, dbScale_{}, zoomBar_{}, mouseArea_{}, logLabel_{};
    aux::Sweep sweep_;
    int previousY_ = 0;
    aux::ZoomBar zoom_;
    std::vector<GridLine> grid_;
    std::vector<int> verticalGrid_;
    int n_ = 16;
    AntennaLines* lines_ = nullptr;
    bool linesOverridden_ = false;
    std::unique_ptr<AntennaLines> comLines_;
};

} // namespace kv
