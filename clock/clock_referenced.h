#pragma once

#include "clock/clock_expanded.h"

namespace meridor {

// A reference class that inherits CLOCK_EXPANDED unchanged.
struct CLOCK_REFERENCED : CLOCK_EXPANDED {
};

} // namespace meridor
