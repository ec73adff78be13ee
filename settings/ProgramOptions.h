#pragma once
// The program's options and remembered values that belong to no single window or device:
// kept in the settings file, filled in by the program at start and read back at save.
// The raw values are kept as the file holds them, so a save writes back what was read.
// GUI thread only.

#include <cstdint>

namespace kv {

inline constexpr int kFolderChars = 260;  // a folder's text, terminating zero included

struct ProgramOptions {
    int32_t antennaSwitchPort = -1;  // -1 none, 1..8 COM port number, 101 receiver's controller ("KVQ")
    int32_t configureAtStart = 1;    // 1: open the configuration dialog once at the next start
    int32_t virtualCableIn = -1;     // the "Virtual Cable 1 In" device seen last, -1 none
    int32_t virtualCableOut = -1;
    uint8_t receiverDetected = 0;    // 1: the receiver answered at the last start
    char waveDirectory[kFolderChars] = {};  // the folder the player's files were chosen in
};

} // namespace kv
