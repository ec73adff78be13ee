#include "app/AntennaSwitchPort.h"

#include "settings/SettingsRecord.h"

namespace kv {

// The serial port class arrives with the receiver link; until then no port is opened and
// there is nothing to release.
void openAntennaSwitchPort() {
    if (!isComPortNumber(settings.antennaSwitchPort)) return;
}

void releaseAntennaSwitchPort() {}

} // namespace kv
