#include "app/ProgramRecord.h"

#include <algorithm>

namespace kv {

static_assert(sizeof(LinkHardware::bandTable) == sizeof(SettingsRecord::bandTable));

LinkHardware linkHardwareOf(const SettingsRecord& r) {
    LinkHardware h;
    std::copy(std::begin(r.bandTable), std::end(r.bandTable), h.bandTable);
    h.extraControlBits = r.extraControlBits;
    h.controlNibble = r.controlNibble;
    h.bandValue = r.bandValue;
    return h;
}

void storeLinkHardware(const LinkHardware& h, SettingsRecord& r) {
    std::copy(std::begin(h.bandTable), std::end(h.bandTable), r.bandTable);
    r.extraControlBits = h.extraControlBits;
    r.controlNibble = h.controlNibble;
    r.bandValue = h.bandValue;
}

} // namespace kv
