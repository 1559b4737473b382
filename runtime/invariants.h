#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "runtime/class_table.h"
#include "runtime/object.h"

namespace meridor {

// Evaluates every class invariant that applies to the object: each ancestor's before the type's
// own, each type's at most once per check, never that of dynamic type 0. `where` is passed on
// to each invariant routine unchanged (1 after a creation).
void check_invariants(Reference object, std::int32_t where);

// One step of that walk.
void check_type_invariants(DynamicType type, Reference object, std::int32_t where);

// The most levels that a walk over `table` can take, one root each: the longest chain of parents
// from any type, each type above 0 counted once. A table whose parents form a cycle gives the
// number of its types, which bounds any walk since the walk visits a type once. For a table that
// is fixed at compile time, this is checked there.
constexpr std::size_t invariant_walk_depth(ClassTable const& table)
{
    std::size_t const count = table.entries.size();
    std::vector<std::size_t> depth(count, 0); // Of the walk from each type, as far as known.
    for (std::size_t round = 0; round <= count; ++round) {
        bool changed = false;
        for (std::size_t type = 1; type < count; ++type) {
            std::size_t deepest_parent = 0;
            for (DynamicType const* parent = table.entries[type].parents; parent && *parent != end_of_parents; ++parent) {
                if (*parent > 0 && std::size_t(*parent) < count && depth[std::size_t(*parent)] > deepest_parent)
                    deepest_parent = depth[std::size_t(*parent)];
            }
            if (depth[type] != deepest_parent + 1) {
                depth[type] = deepest_parent + 1;
                changed = true;
            }
        }
        if (!changed) {
            std::size_t deepest = 0;
            for (std::size_t d : depth)
                deepest = d > deepest ? d : deepest;
            return deepest;
        }
    }
    return count; // Still growing: a cycle.
}

} // namespace meridor
