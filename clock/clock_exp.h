#pragma once

#include "clock/clock.h"

namespace meridor {

// A value class that inherits CLOCK unchanged.
struct CLOCK_EXP : CLOCK {
};

} // namespace meridor
