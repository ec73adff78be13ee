#pragma once
// The desktop's file chooser, asked for one file. Tests install a responder that sees every
// request and answers it, so no test ever blocks on the chooser. GUI thread only.

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kv {

class Dialog;
class Window;

struct FileFilter {
    std::string name;     // "kalvendor ini files"
    std::string pattern;  // "*.ini"; "*.*" stands for every file, as on the desktop it was written for
};

struct FileDialogRequest {
    const Window* owner = nullptr;  // nullptr: no owner
    const Dialog* ownerDialog = nullptr;  // a dialog as the owner, when `owner` is nullptr
    std::string title;
    std::vector<FileFilter> filters;  // the first one is chosen at the start
    std::string initialName;          // file name field at the start ("*.ini")
    std::string initialFolder;        // folder shown at the start
    std::string defaultExtension;     // added to a typed name that has none ("ini")
    // False: only an existing file can be chosen. True: a new name may be typed as well; the
    // chooser never asks about replacing a file itself (the caller does).
    bool newFileAllowed = false;
};

// Shows the chooser; the chosen path, or nothing when the user cancels.
std::optional<std::string> chooseFile(const FileDialogRequest& request);

// Installs (or, with an empty function, removes) the responder. While one is installed no
// chooser is shown: the responder gets every request and its answer is the result.
using FileDialogResponder = std::function<std::optional<std::string>(const FileDialogRequest&)>;
void setFileDialogResponder(FileDialogResponder responder);

} // namespace kv
