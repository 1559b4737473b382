#pragma once

#include "clock/clock_text.h"
#include "clock/clock_types.h"

namespace meridor {

// A value class with the same features as CLOCK, in a text of its own; its routines are written
// for its reference form (22), of which no object is made.
using CLOCK_EXPANDED = ClockText<dynamic_type::clock_expanded>;

} // namespace meridor
