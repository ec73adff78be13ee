#pragma once
// The desktop's open-file dialog. Tests install a responder that sees every request and
// answers it, so that no test ever waits on a real dialog. GUI thread only.

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kv {

class Dialog;

struct FileFilter {
    std::string description;  // "kalvendor wav files"
    std::string pattern;      // "*.wav"; "*.*" stands for every file
};

struct OpenFileRequest {
    const Dialog* owner = nullptr;   // the dialog the file dialog stays in front of
    std::string title;
    std::vector<FileFilter> filters;
    std::string initialFolder;       // relative to the working folder, or absolute
    std::string initialName;         // a name or a pattern such as "*.wav"
    std::string defaultExtension;    // added to a typed name without one ("wav")
};

// Shows the dialog modally; the chosen file's full path, or nothing on Cancel.
std::optional<std::string> openFileDialog(const OpenFileRequest& request);

// Installs (or, with an empty function, removes) the responder.
using FileDialogResponder = std::function<std::optional<std::string>(const OpenFileRequest&)>;
void setFileDialogResponder(FileDialogResponder responder);

} // namespace kv
