#pragma once
// The program's start-up, message loop and shutdown.

#include <cstdint>

#include "platform/gui/Geometry.h"

namespace kv {

class GuiApplication;

// Runs the program: refuses a second copy (asking the running one to the front), loads
// the settings, opens "dtrace.txt", creates the main window at its saved place, runs the
// message loop and closes the trace file. Returns the exit code of the loop, or 0 when
// start-up is abandoned. The settings are saved by the caller, after this returns.
int WinMain(GuiApplication& instance, int showCommand);

// A main window rectangle narrower than 300 or lower than 200 pixels is replaced by
// 50, 50, 800, 600.
void checkMainWindowRect(int32_t (&rect)[4]);

// Where a window saved at `saved` opens: moved into the available area of the screen it
// opens on, and shrunk to it where it is larger; unchanged when it fits.
Rect placeOnScreen(const Rect& saved);

} // namespace kv
