#pragma once

#include "runtime/object.h"

namespace meridor {

namespace dynamic_type {
inline constexpr DynamicType meridor = 6;
}

// The root class: no attributes, no invariant. Its one instance is the root object.
struct MERIDOR {
    // Obtains five clocks of the four clock classes, sets each to 12:30 and advances each to 12:31.
    static void make(Reference current);
    static void init_class();
};

} // namespace meridor
