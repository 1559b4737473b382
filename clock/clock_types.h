#pragma once

#include "runtime/object.h"

// The dynamic types of the clock family. A class held both ways has two, with one class name.
namespace meridor::dynamic_type {

inline constexpr DynamicType clock_expanded = 22;       // reference form: its routines' type
inline constexpr DynamicType clock_expanded_value = 23; // the objects of CLOCK_EXPANDED
inline constexpr DynamicType clock_referenced = 24;
inline constexpr DynamicType clock = 25;
inline constexpr DynamicType clock_value = 26;          // a CLOCK held as a value
inline constexpr DynamicType clock_exp = 27;

} // namespace meridor::dynamic_type
