#pragma once

#include <cstdint>

#include "runtime/object.h"

namespace meridor {

namespace dynamic_type {
inline constexpr DynamicType any = 0;
}

// The universal ancestor. Its invariant has no clause, and the invariant walk never reaches it.
struct ANY {
    static void class_invariant(Reference, std::int32_t) { }
};

} // namespace meridor
