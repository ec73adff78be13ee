#pragma once
// Memory channels: complete copies of the settings record, each in a file of its own.
// Twenty numbered channels live in the folder "radiomems" under the start folder, named
// "radiomem01.ini" .. "radiomem20.ini"; any other record file can be used as well. Storing
// writes the whole live record; recalling copies back only the receiving state (the recall
// fields below), so window places, devices and I/Q calibration stay as they are.
//
// Plain file and text rules; the menus, boxes and file dialogs are the application's.

#include <optional>
#include <string>

#include "settings/SettingsRecord.h"

namespace kv {

inline constexpr int kMemoryChannelCount = 20;

// The memory folder for a start folder, ending in "/": the start folder with "/radiomems/"
// appended, or the start folder itself (with a final "/" added if missing) when it already
// lies inside a "radiomems" folder. An empty start folder counts as ".".
std::string memoryFolder(const std::string& startFolder);
// True when the start folder already lies inside "radiomems" (then storing creates nothing).
bool startFolderIsMemoryFolder(const std::string& startFolder);

// Path of numbered memory `n` (1..20) in `folder` (as made by memoryFolder).
std::string numberedMemoryPath(const std::string& folder, int n);

// The mode name a menu label shows for `mode`; "??? " for a value outside 0..9, so that a
// damaged or foreign file is visible as such in the menu.
const char* memoryModeName(int mode);

// The listening frequencies a memory may hold: those the receiver tunes, from the tuning
// plan's lowest oscillator entry (24 kHz) to the top of its range (30 MHz). A memory with
// another `tunedHz` is refused on recall, and its label shows the frequency as unusable.
inline constexpr int32_t kLowestMemoryHz = 24000;
inline constexpr int32_t kHighestMemoryHz = 30000000;

// The label of channel `n` for the record read from its file: " 3  ->  07.050.000   LSB ";
// a frequency outside kLowestMemoryHz..kHighestMemoryHz shows as "??.???.???".
std::string memoryLabel(int n, const SettingsRecord& record);
// The label of a channel whose file does not open: n formatted with "%2d".
std::string emptyMemoryLabel(int n);

// What the channel's menu items show for the file at `path`: the empty label when it does
// not open, the record's label when its size field is 936, and nothing (leave the item as it
// is) otherwise. Only the size field is looked at: a file of another version still shows
// its frequency and mode.
std::optional<std::string> memoryLabelForFile(int n, const std::string& path);

// Copies the receiving state from `memory` into `live`; nothing else changes.
void copyRecallFields(const SettingsRecord& memory, SettingsRecord& live);

enum class MemoryRead {
    Missing,  // the file does not open
    Refused,  // size or version field wrong, fewer than 936 bytes, or a frequency out of range
    Loaded,   // the recall fields were copied into `live`
};
// Reads up to 936 bytes of the file at `path`; a valid record's recall fields go into `live`.
// A record whose frequency is not one a memory may hold is refused.
MemoryRead readMemoryFile(const std::string& path, SettingsRecord& live);

// Creates the memory folder (an existing one is not an error). True when it exists after.
bool createMemoryFolder(const std::string& folder);

} // namespace kv
