#pragma once

#include <cstddef>

#include "runtime/object.h"

namespace meridor {

// As many roots as the deepest invariant walk needs: one a level, and the walk is never deeper
// than the longest parent chain of the class table (`invariant_walk_depth`). The program's table
// is checked against it where it is defined.
inline constexpr std::size_t runtime_root_capacity = 64;

// The run-time's own roots, apart from local_stack: an object that the run-time holds while it
// calls code that may collect. Stack discipline: only the most recent root is dropped. The
// collector updates every entry, so a holder reads its object back by index after each call.
// The entries have a fixed place, so pushing one never takes memory.
struct RootStack {
    Reference entries[runtime_root_capacity];
    std::size_t count;
};

extern RootStack runtime_roots;

// The root object, created at start-up; a root of the collector for the whole run.
extern Reference root_object;

// Returns the index of the new root. A push past the capacity is a table deeper than the
// run-time allows: a run-time panic.
std::size_t push_runtime_root(Reference object);
inline Reference runtime_root(std::size_t index) { return runtime_roots.entries[index]; }
inline void drop_runtime_root() { --runtime_roots.count; }

} // namespace meridor
