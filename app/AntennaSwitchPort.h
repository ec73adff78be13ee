#pragma once
// The COM port whose DTR and RTS lines switch antennas, opened after the main window
// exists and released at shutdown.

#include <cstdint>

namespace kv {

// True when `antennaSwitchPort` names a COM port (0 to 8, compared unsigned); -1 (none)
// and 101 (the receiver's own controller) do not.
inline bool isComPortNumber(int32_t antennaSwitchPort) {
    return static_cast<uint32_t>(antennaSwitchPort) <= 8;
}

// Opens the antenna switch port of the settings, if one is set; the program runs without
// antenna switching when it cannot be opened.
void openAntennaSwitchPort();
// Closes and deletes the port if it is still open.
void releaseAntennaSwitchPort();

} // namespace kv
