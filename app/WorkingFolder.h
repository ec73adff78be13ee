#pragma once
// Which folder the program works in. Started from a terminal in a folder, it works there.
// Started from the desktop's menu (the --data-folder option) or in the home folder, it
// works in the per-user data folder, $XDG_DATA_HOME/kalvendor (~/.local/share/kalvendor by
// default), so that its settings, trace, memories, logs and recordings do not land among
// the user's own files. POSIX only; no GUI.

#include <string>

namespace kv {

// The per-user data folder from the environment: $XDG_DATA_HOME/kalvendor when that
// variable holds an absolute path, else $HOME/.local/share/kalvendor. Empty when neither
// the variable nor a home folder is known.
std::string dataFolderPath();

// True when the current folder is the home folder ($HOME, or the account's home).
bool currentFolderIsHome();

struct WorkingFolderResult {
    bool ok = true;
    std::string error;  // what went wrong, for the user, when not ok
};

// Makes the data folder the current folder: creates it (and missing parents) with mode
// 0700, and refuses one that is a symbolic link, not a folder, or owned by another user.
WorkingFolderResult enterDataFolder();

// The start-up rule: enters the data folder when `dataFolderAsked` or when the current
// folder is the home folder; otherwise leaves the current folder as it is.
WorkingFolderResult chooseWorkingFolder(bool dataFolderAsked);

} // namespace kv
