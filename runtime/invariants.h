#pragma once

#include <cstdint>

#include "runtime/object.h"

namespace meridor {

// Evaluates every class invariant that applies to the object: each ancestor's before the type's
// own, each type's at most once per check, never that of dynamic type 0. `where` is passed on
// to each invariant routine unchanged (1 after a creation).
void check_invariants(Reference object, std::int32_t where);

// One step of that walk.
void check_type_invariants(DynamicType type, Reference object, std::int32_t where);

} // namespace meridor
