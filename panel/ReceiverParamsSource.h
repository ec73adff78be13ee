#pragma once
// The GUI thread's side of the receiver parameters: gathers them from the settings record
// and the front panel (tuning, pass band and designed filter, level reference).

#include "dsp/receive/ReceiverParams.h"

namespace kv {

class FrontPanel;

ReceiverParams receiverParams(const FrontPanel& panel);

} // namespace kv
