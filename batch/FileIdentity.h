#pragma once
// Which file a path names, by device and inode, so that two spellings of one file
// ("./in.wav", "/home/me/dm/in.wav", a link to it) are known as one. The batch run checks
// its planned outputs with it before any work starts: an output must not replace any of the
// run's inputs, nor be the output of another input.

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace kv::batch {

struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

// The file `path` names (links followed); nullopt when there is none.
std::optional<FileIdentity> identityOf(const std::string& path);

// For every planned output (an empty one is not planned: its input was refused), why it
// cannot be written, or an empty text: it is an existing file that is also one of the
// inputs, or the same folder entry as an earlier output (the folder compared by identity,
// the name as written). `outputs` and `inputs` are of equal length, index by index.
std::vector<std::string> outputClashes(const std::vector<std::string>& inputs,
                                       const std::vector<std::string>& outputs);

} // namespace kv::batch
