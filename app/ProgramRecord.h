#pragma once
// The settings record's fields that are not the receiver's: the link's hardware values,
// the sound devices, the windows' places and the program's options. Each is read into the
// object that uses it at start (and at a memory recall) and written back from it at save
// (and at a memory store); see ReceiverRecord.h for the receiver's own fields.

#include "link/LinkHardware.h"
#include "settings/SettingsRecord.h"

namespace kv {

LinkHardware linkHardwareOf(const SettingsRecord& record);
void storeLinkHardware(const LinkHardware& hardware, SettingsRecord& record);

} // namespace kv
