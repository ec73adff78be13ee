#pragma once
// The trace file "dtrace.txt": every marker is exactly five bytes (a space or letter,
// three letters and digits, a line feed), written with one write so that markers from
// several threads never interleave. Markers are dropped while no trace file is open.

#include "settings/FileHelpers.h"

namespace kv {

extern FileHandle traceFile;

inline void trace(const char (&marker)[6]) { writeAll(traceFile, marker, 5); }

} // namespace kv
