#pragma once

#include "clock/clock_text.h"
#include "clock/clock_types.h"

namespace meridor {

// A reference class; a holder may also hold a CLOCK as a value (dynamic type 26).
using CLOCK = ClockText<dynamic_type::clock>;

} // namespace meridor
