/*
 * Finds planned outputs that would overwrite an input or each other. Existing files are compared
 * by device and inode; outputs that do not exist yet are compared by folder and last name.
 * outputClashes only looks at the file system and changes nothing, so its answer holds for the
 * moment of the call.
 */
#include "batch/FileIdentity.h"

#include <sys/stat.h>

namespace kv::batch {
namespace {

// The folder entry a path names: its folder's identity and its last name. Without a
// folder of its own (it does not exist yet), the path's text stands for the folder.
struct Entry {
    std::optional<FileIdentity> folder;
    std::string folderText;
    std::string name;
    // Identities decide only when both folders exist; otherwise the texts must match, so "new" and
    // "./new" differ until the folder is there.
    bool operator==(const Entry& other) const {
        return name == other.name &&
               (folder && other.folder ? *folder == *other.folder : folderText == other.folderText);
    }
};

Entry entryOf(const std::string& path) {
    Entry e;
    const auto slash = path.find_last_of('/');
    // "a.wav" lies in ".", and "/a.wav" in "/", where cutting at the slash would leave an empty
    // text.
    e.folderText = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    e.name = slash == std::string::npos ? path : path.substr(slash + 1);
    e.folder = identityOf(e.folderText);
    return e;
}

} // namespace

std::optional<FileIdentity> identityOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return FileIdentity{st.st_dev, st.st_ino};
}

std::vector<std::string> outputClashes(const std::vector<std::string>& inputs,
                                       const std::vector<std::string>& outputs) {
    std::vector<std::optional<FileIdentity>> inputIds;
    for (const std::string& input : inputs) inputIds.push_back(identityOf(input));
    std::vector<Entry> entries;
    for (const std::string& output : outputs) entries.push_back(entryOf(output));

    std::vector<std::string> clashes(outputs.size());
    for (std::size_t k = 0; k < outputs.size(); ++k) {
        if (outputs[k].empty()) continue;
        const std::optional<FileIdentity> out = identityOf(outputs[k]);
        // An output that does not exist yet cannot be an input, so the search is skipped without
        // an identity.
        for (std::size_t j = 0; j < inputs.size() && out && clashes[k].empty(); ++j)
            if (inputIds[j] == out)
                clashes[k] = j == k ? "the output " + outputs[k] + " would replace the recording itself"
                                    : "the output " + outputs[k] + " would replace the input " + inputs[j];
        for (std::size_t m = 0; m < k && clashes[k].empty(); ++m) {
            if (outputs[m].empty()) continue;
            // Catches two names linked to one existing file, which the entry comparison alone
            // would miss.
            const bool sameFile = out && identityOf(outputs[m]) == out;
            if (sameFile || entries[m] == entries[k])
                clashes[k] = "the output " + outputs[k] + " is already that of " + inputs[m];
        }
    }
    return clashes;
}

} // namespace kv::batch
