#pragma once
// The tuning steps belong to the receiver object now; this name stays for the panel's
// and the menus' includes until they move to receiver/TuningSteps.h.

#include "receiver/TuningSteps.h"
