#pragma once
// The link's hardware values of a fresh settings file: the band table a new installation
// sends with.

#include "link/LinkHardware.h"
#include "settings/SettingsRecord.h"

#include <algorithm>

namespace kv {

inline LinkHardware freshLinkHardware(int32_t extraControlBits = 0) {
    SettingsRecord fresh;
    setDefaults(fresh);
    LinkHardware h;
    std::copy(std::begin(fresh.bandTable), std::end(fresh.bandTable), h.bandTable);
    h.extraControlBits = extraControlBits;
    return h;
}

} // namespace kv
