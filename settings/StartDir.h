#pragma once
// The working directory at start, as a full path: the folder the program's files (memory
// channels, logs, recordings) are named from.

#include <string>

namespace kv {

extern std::string startDir;

// Sets startDir to the full path of "." (left empty when it cannot be resolved).
void fillStartDir();

} // namespace kv
