#pragma once

#include <cstddef>

#include "runtime/object.h"

namespace meridor {

// The run-time's own roots, apart from local_stack: an object that the run-time holds while it
// calls code that may collect. Stack discipline: only the most recent root is dropped. The
// collector updates every entry, so a holder reads its object back by index after each call.
struct RootStack {
    Reference* entries;
    std::size_t count;
    std::size_t capacity;
};

extern RootStack runtime_roots;

// Returns the index of the new root. Raises "Out of memory." when no room can be had.
std::size_t push_runtime_root(Reference object);
inline Reference runtime_root(std::size_t index) { return runtime_roots.entries[index]; }
inline void drop_runtime_root() { --runtime_roots.count; }

} // namespace meridor
