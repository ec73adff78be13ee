#pragma once
// The receiver object's files: the fields of the settings record and the extra settings'
// values that hold its state. Read into it at start (and at a memory recall), written
// from it at save (and at a memory store); every other field of the record is the
// window's and the devices' and stays as it is.

#include <string>
#include <vector>

#include "receiver/Receiver.h"
#include "settings/ExtraSettings.h"
#include "settings/SettingsRecord.h"

namespace kv {

// Puts the record's receiver fields through the receiver's setters, the tuning last (it
// depends on the rate, input mode and trim). Returns the rules of the values the
// receiver refused (they keep the receiver's own), one line each.
std::vector<std::string> loadReceiver(const SettingsRecord& record, const ExtraValues& extra,
                                      Receiver& receiver);

// Writes the receiver's state into the record's receiver fields and the extra values.
void storeReceiver(const Receiver& receiver, SettingsRecord& record, ExtraValues& extra);

} // namespace kv
