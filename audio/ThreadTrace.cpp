/*
 * Forwards markers of exactly five characters plus the terminator to trace().
 */
#include "audio/ThreadTrace.h"

#include "settings/TraceFile.h"

namespace kv {

void traceAudio(const char (&marker)[6]) { trace(marker); }

} // namespace kv
