/*
 * Recalls and stores memory channels by moving settings between the live record, a file and the
 * receiver. A recall saves the live state into the record, lets loadMemoryFile lay the file's
 * fields over it, then loads the record back into the receiver. A store runs the other way: state
 * into record, record into file. Channel numbers from 1 up map to fixed file names under the
 * folder derived from startDir, while anything lower asks the user for a file.
 */
#include "app/MemoryMenus.h"

#include <optional>

#include "app/MainController.h"
#include "platform/dialog/FileDialog.h"
#include "platform/gui/MessageBox.h"
#include "resources/Commands.h"
#include "settings/FileHelpers.h"
#include "settings/MemoryChannels.h"
#include "platform/core/RelaxedAccess.h"
#include "settings/StartDir.h"

namespace kv {

namespace {

// refreshMemoryMenus adds the channel number to the first command of each menu, so the two counts
// must agree or it would set texts on commands that are not memory items.
static_assert(command::kMemoryChannels == kMemoryChannelCount);

constexpr char kRefusedText[] = "The file his not correct\r\n ";
constexpr char kRefusedCaption[] = "WARNING";
constexpr char kOverwriteQuestion[] = "\r\nalready exists, overwrite ?";
constexpr char kOverwriteCaption[] = "   WARNING ";
constexpr char kNotWrittenText[] = "\r\ncannot be written: the memory is not stored.";

// The chooser both directions share; only the title and whether a new name may be typed
// differ.
std::optional<std::string> chooseMemoryFile(const MainController& c, const char* title, bool forWriting) {
    FileDialogRequest request;
    request.owner = &c.window;
    request.title = title;
    request.filters = {{"kalvendor ini files", "*.ini"}, {"any file", "*.*"}};
    request.initialName = "*.ini";
    request.initialFolder = memoryFolder(startDir);
    request.defaultExtension = "ini";
    request.newFileAllowed = forWriting;
    return chooseFile(request);
}

bool fileOpens(const std::string& path) {
    FileHandle file = kNoFile;
    if (!openForRead(file, path.c_str())) return false;
    flushAndClose(file);
    return true;
}

void writeMemory(const MainController& c, const std::string& path) {
    // The record has to be brought up to date first, since saveSettingsAs is handed nothing but
    // the path.
    c.storeStateInRecord();
    if (!saveSettingsAs(path.c_str()))
        messageBox(&c.window, path + kNotWrittenText, kRefusedCaption, MB_OK | MB_ICONWARNING);
}

} // namespace

void refreshMemoryMenus(Menu* menu) {
    if (!menu) return;
    const std::string folder = memoryFolder(startDir);
    for (int n = 1; n <= kMemoryChannelCount; ++n) {
        std::optional<std::string> label = memoryLabelForFile(n, numberedMemoryPath(folder, n));
        if (!label) continue;  // a file of another size: the items keep their texts
        // Channels count from 1 and commands from the first item: channel 3 is the first command
        // plus 2 in both menus.
        menu->setText(command::kReadMemoryFirst + n - 1, *label);
        menu->setText(command::kWriteMemoryFirst + n - 1, *label);
    }
}

bool loadMemoryFile(const std::string& path) {
    switch (readMemoryIntoRecord(path)) {
    case MemoryRead::Loaded: return true;
    case MemoryRead::Missing: return false;
    case MemoryRead::Refused: break;
    }
    // Only a refused file gets here. The box has no owner because this function knows just the
    // path, not the controller.
    messageBox(nullptr, kRefusedText, kRefusedCaption, MB_OK);
    return false;
}

void recallMemory(MainController& c, int n) {
    std::string path;
    if (n >= 1) {
        path = numberedMemoryPath(memoryFolder(startDir), n);
    } else {
        std::optional<std::string> chosen = chooseMemoryFile(c, "Select Kalvendor ini File", false);
        // Cancelling returns before the record or the receiver is touched.
        if (!chosen) return;
        path = *chosen;
    }
    // The record holds the live state first: a file that is refused leaves it as it is.
    c.storeStateInRecord();
    loadMemoryFile(path);
    // Whatever came of it, the receiver takes the live record, and the menus and the panel
    // follow it.
    c.loadStateFromRecord();
    c.syncMenuMarks();
    // The antenna is read back from the receiver, so this has to follow the load.
    c.selectAntennaInput(c.receiver.state().antenna);
}

void storeMemory(MainController& c, int n) {
    const std::string folder = memoryFolder(startDir);
    // Runs ahead of the chooser, so the folder is asked for even when the user then cancels.
    if (!startFolderIsMemoryFolder(startDir)) createMemoryFolder(folder);
    std::string path;
    if (n >= 1) {
        path = numberedMemoryPath(folder, n);
    } else {
        std::optional<std::string> chosen = chooseMemoryFile(c, "Write Kalvendor ini file", true);
        if (!chosen) return;
        path = *chosen;
    }
    if (!fileOpens(path)) {
        writeMemory(c, path);
        return;
    }
    // Any answer but Yes leaves before writeMemory, which is where the record is updated and the
    // file written.
    if (messageBox(&c.window, path + kOverwriteQuestion, kOverwriteCaption, MB_YESNO) != IDYES) return;
    writeMemory(c, path);
    refreshMemoryMenus(c.window.menu());
}

} // namespace kv
