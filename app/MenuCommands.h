#pragma once
// The commands of the main menu "KALVENDOR" (and the two that dialogs send to the main
// window: restart the audio, re-synchronise the menu marks). Most set one
// settings field and move a check mark; the receive chain picks the new value up with its
// next buffer.

namespace kv {

class MainController;

// Runs `command`; identifiers without a command do nothing.
void runMenuCommand(MainController& controller, int command);

// The "&BWidth" item of a bandwidth in Hz; 0 for a bandwidth the menu does not offer.
int bandwidthCommandFor(int bandwidthHz);

} // namespace kv
