#pragma once
// The trace markers of the audio threads (" ai0", " ao1" ...), written to the program's
// trace file, so that the threads need nothing of the settings themselves.

namespace kv {

void traceAudio(const char (&marker)[6]);

} // namespace kv
