/*
 * Resolves the working directory into a global string, empty on failure.
 */
#include "settings/StartDir.h"

#include <climits>
#include <cstdlib>

namespace kv {

std::string startDir;

void fillStartDir() {
    char path[PATH_MAX];
    startDir = ::realpath(".", path) ? path : "";
}

} // namespace kv
