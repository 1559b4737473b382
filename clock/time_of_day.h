#pragma once

#include <cstdint>

#include "runtime/object.h"

namespace meridor {

// The body of every clock: `hour` then `minute`. Any 32-bit values can be held; which are valid
// is a matter of contract.
struct TimeOfDay {
    std::int32_t hour;
    std::int32_t minute;
};
static_assert(sizeof(TimeOfDay) == 8);

inline TimeOfDay& time_of(Reference clock) { return *static_cast<TimeOfDay*>(clock); }

// x + 1 on signed 32-bit values, wrapping from 2^31 - 1 to -2^31 (no signed overflow).
constexpr std::int32_t successor(std::int32_t x) { return std::int32_t(std::uint32_t(x) + 1u); }

} // namespace meridor
