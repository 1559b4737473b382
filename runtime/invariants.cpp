/*
 * Runs the invariant routines that apply to an object, walking from its dynamic type up through
 * the parents, depth first. check_invariants clears a shared table of marks and starts the walk;
 * check_type_invariants consults and sets the marks, so an ancestor reached along two paths runs
 * once.
 */
#include "runtime/invariants.h"

#include <cstdlib>
#include <cstring>

#include "runtime/class_table.h"
#include "runtime/exceptions.h"
#include "runtime/probe.h"
#include "runtime/root_stack.h"

namespace meridor {

namespace {

// One mark per dynamic type; allocated at the first check and reused afterwards.
bool* visited = nullptr;
std::size_t visited_size = 0;

void clear_visited()
{
    std::size_t needed = dynamic_type_count();
    if (visited_size < needed) {
        void* table = probe::refuses("visited table") ? nullptr : std::malloc(needed);
        if (!table) {
            out_of_memory_occurred = true;
            raise_runtime_exception(ExceptionCode::out_of_memory, "visited table");
        }
        // Freed only once the new table is in hand, so a failed allocation leaves visited and
        // visited_size in agreement.
        std::free(visited);
        visited = static_cast<bool*>(table);
        visited_size = needed;
    }
    std::memset(visited, 0, visited_size);
}

} // namespace

void check_invariants(Reference object, std::int32_t where)
{
    DynamicType type = dynamic_type_of(object);
    clear_visited();
    check_type_invariants(type, object, where);
}

void check_type_invariants(DynamicType type, Reference object, std::int32_t where)
{
    if (type <= 0 || !is_known_type(type) || visited[type])
        return;
    // Marked before the parents are walked, so that even a cycle of parents ends.
    visited[type] = true;
    std::size_t root = push_runtime_root(object); // The invariant routines may collect.
    ClassEntry const& entry = class_entry(type);
    // The object is read back from its root each time, because a collection during a parent's
    // invariant may have moved it.
    for (DynamicType const* parent = entry.parents; parent && *parent != end_of_parents; ++parent)
        check_type_invariants(*parent, runtime_root(root), where);
    if (entry.invariant) {
        MERIDOR_PROBE(probe::Event::invariant_run, 0, entry.class_name, type, runtime_root(root), where);
        entry.invariant(runtime_root(root), where);
    }
    drop_runtime_root();
}

} // namespace meridor
