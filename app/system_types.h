#pragma once

#include <cstddef>

#include "runtime/class_table.h"

namespace meridor {

// Every dynamic type of the system, used or not; the invariant walk keeps one mark for each.
inline constexpr std::size_t system_type_count = 239;

// The class table and body-size table of the system.
ClassTable const& system_class_table();

} // namespace meridor
