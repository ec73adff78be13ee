#pragma once
// The memory channels as the menus offer them: "&ReadMem." recalls, "&WriteMem." stores,
// and the twenty numbered items of both menus show the frequency and mode each channel
// holds. The files and their rules are settings/MemoryChannels.h. GUI thread only.

#include <string>

namespace kv {

class MainController;
class Menu;

// Rewrites the texts of the twenty numbered items of both memory menus from the files of
// the memory folder (settings/StartDir.h names the start folder).
void refreshMemoryMenus(Menu* menu);

// Recalls numbered memory n (1..20), or for n = 0 a file chosen in "Select Kalvendor ini
// File". Unless the chooser is cancelled, the live record is then re-applied to the menus,
// the panel and the receiver, also when the file was missing or refused.
void recallMemory(MainController& c, int n);

// Stores the live record into numbered memory n (1..20), or for n = 0 into a file chosen in
// "Write Kalvendor ini file". An existing file is replaced only when the user says Yes.
// A file that cannot be written is reported.
void storeMemory(MainController& c, int n);

// Copies the recall fields of the memory file at `path` into the live record. False, with
// no message, when the file does not open; false with "The file his not correct" when its
// size or version field is wrong.
bool loadMemoryFile(const std::string& path);

} // namespace kv
