/*
 * Builds a document's path from the running executable's own link in /proc, so no install prefix
 * is needed.
 */
#include "app/InstalledFiles.h"

#include <climits>
#include <filesystem>
#include <unistd.h>

#ifndef KV_DOC_FROM_BIN
#define KV_DOC_FROM_BIN "../share/doc/kalvendor"
#endif

namespace kv {

std::string installedDocumentPath(const std::string& name) {
    char self[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return {};
    // readlink writes no terminating null, so the length bounds the string.
    const std::filesystem::path program(std::string(self, static_cast<size_t>(length)));
    return (program.parent_path() / KV_DOC_FROM_BIN / name).lexically_normal().string();
}

} // namespace kv
