#pragma once

#include "runtime/startup.h"

namespace meridor {

// MERIDOR as the run-time starts it: its tables, its set-up routines and its root class.
Program const& meridor_program();

} // namespace meridor
