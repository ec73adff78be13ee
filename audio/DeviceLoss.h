#pragma once
// Sound devices that stopped answering while the program ran (a sound server that went
// away under an open stream): their streams were given up and the program goes on with
// the other devices. GUI thread.

#include "platform/core/Outcome.h"

namespace kv {

// One box for every device lost since the last call, each device once per run; success
// with no boxes when none was lost.
Outcome takeDeviceLosses();

} // namespace kv
