#pragma once
// What the panel operations ask of the program around the panel: redrawing one element
// after a change, and the peers a control reaches (volume, antenna switch, tuning step
// menu, frequency entry). The main controller implements it; tests record the calls.

namespace kv {

class PanelHost {
public:
    virtual ~PanelHost() = default;

    // Painters of single elements. drawReadout also runs the panel's tuning rule, so a
    // changed tuned frequency reaches the receiver.
    virtual void drawReadout() = 0;
    virtual void drawDial() = 0;
    virtual void drawModeColumn(int column) = 0;  // 1: modes 0..4, 2: modes 5..9
    virtual void drawVolumeSlider() = 0;
    virtual void drawAntennaIndicator() = 0;
    // Redraws the whole panel at once.
    virtual void repaintNow() = 0;

    // Output volume, fraction 0..1 (mixer and output level).
    virtual void setVolume(double fraction) = 0;
    // Opens the frequency entry keypad, as the digit key "1" does.
    virtual void openFrequencyEntry() = 0;
    // Moves the tuning step menu mark to the step of `index` (0..10).
    virtual void markTuningStep(int index) = 0;
    // Switches the external antenna switch, when there is one, to input 1 (antenna 0) or
    // input 2 (antenna 1).
    virtual void selectAntennaInput(int antenna) = 0;
    // The audio input's reset after a tuning change (decoder and working blocks).
    virtual void postTuningReset() = 0;
};

} // namespace kv
