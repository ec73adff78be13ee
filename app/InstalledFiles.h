#pragma once
// Files that an installed program finds beside itself, whatever prefix it was installed to.

#include <string>

namespace kv {

// The full path of the document `name` in the program's installed documentation folder
// (share/doc/kalvendor beside the program's bin folder); empty when the program's own
// location cannot be read.
std::string installedDocumentPath(const std::string& name);

} // namespace kv
