#include "app/InstalledFiles.h"

#include <climits>
#include <unistd.h>

#ifndef KV_DOC_FROM_BIN
#define KV_DOC_FROM_BIN "../share/doc/kalvendor"
#endif

namespace kv {

std::string installedDocumentPath(const std::string& name) {
    char self[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return {};
    std::string path(self, static_cast<size_t>(length));
    path.erase(path.rfind('/') + 1);
    return path + KV_DOC_FROM_BIN + "/" + name;
}

} // namespace kv
