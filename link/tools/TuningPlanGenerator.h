#pragma once
// Builds the receiver's tuning plan and the text of link/protocol/TuningPlanTable.cpp from a short
// description: per 5-MHz band the number of entries, the frequencies that must be in the
// plan or must not be, and the gaps of 30 kHz or more above 9.593 MHz. Between those
// fixed points the entries are spread evenly over the free whole-kHz frequencies.

#include <cstdint>
#include <string>
#include <vector>

namespace kv {

std::vector<int32_t> generateTuningPlan();

// The C++ source of the committed table for `plan`.
std::string tuningPlanSource(const std::vector<int32_t>& plan);

} // namespace kv
