/*
 * Builds the class entries and the body sizes at compile time, both indexed by dynamic type, and
 * hands them out as one constant ClassTable. CLOCK and CLOCK_EXPANDED take two entries each, which
 * share attributes and invariant and differ in their flags. The other two clock classes name one
 * of those entries as parent and carry no invariant routine of their own.
 */
#include "app/system_types.h"

#include <array>
#include <cstdint>

#include "app/any.h"
#include "app/meridor.h"
#include "clock/clock.h"
#include "clock/clock_expanded.h"
#include "runtime/invariants.h"
#include "runtime/root_stack.h"

namespace meridor {

namespace {

namespace type = dynamic_type;

// These three arrays run in parallel: hour is an INTEGER at offset 0, minute an INTEGER at offset
// 4.
constexpr char const* clock_attribute_names[] = { "hour", "minute" };
constexpr AttributeType clock_attribute_types[] = { { "INTEGER", false }, { "INTEGER", false } };
constexpr std::int32_t clock_attribute_offsets[] = { 0, 4 };

constexpr DynamicType no_parents[] = { end_of_parents };
constexpr DynamicType any_parent[] = { type::any, end_of_parents };
// The parent is the value form, not clock_expanded.
constexpr DynamicType clock_expanded_parent[] = { type::clock_expanded_value, end_of_parents };
constexpr DynamicType clock_parent[] = { type::clock, end_of_parents };

constexpr ClassEntry clock_entry(char const* name, DynamicType const* parents, std::uint16_t flags, InvariantRoutine invariant)
{
    return ClassEntry { 2, name, clock_attribute_names, parents, clock_attribute_types, flags, invariant, clock_attribute_offsets };
}

// The classes that the program does not use keep empty entries.
constexpr std::array<ClassEntry, system_type_count> entries = [] {
    std::array<ClassEntry, system_type_count> table {};
    table[type::any] = ClassEntry { 0, "ANY", nullptr, no_parents, nullptr, 0, &ANY::class_invariant, nullptr };
    table[type::meridor] = ClassEntry { 0, "MERIDOR", nullptr, any_parent, nullptr, 0, nullptr, nullptr };
    table[type::clock_expanded] = clock_entry("CLOCK_EXPANDED", any_parent, value_class_flag, &CLOCK_EXPANDED::class_invariant);
    table[type::clock_expanded_value] = clock_entry("CLOCK_EXPANDED", any_parent, value_class_flag | value_form_flag, &CLOCK_EXPANDED::class_invariant);
    table[type::clock_referenced] = clock_entry("CLOCK_REFERENCED", clock_expanded_parent, 0, nullptr);
    table[type::clock] = clock_entry("CLOCK", any_parent, 0, &CLOCK::class_invariant);
    table[type::clock_value] = clock_entry("CLOCK", any_parent, value_form_flag, &CLOCK::class_invariant);
    table[type::clock_exp] = clock_entry("CLOCK_EXP", clock_parent, value_class_flag | value_form_flag, nullptr);
    return table;
}();

// The loop covers the whole range of numbers from clock_expanded to clock_exp. A clock type
// numbered outside it would keep size 0, as ANY and MERIDOR do.
constexpr std::array<std::uint32_t, system_type_count> body_sizes = [] {
    std::array<std::uint32_t, system_type_count> sizes {};
    for (DynamicType t = type::clock_expanded; t <= type::clock_exp; ++t)
        sizes[std::size_t(t)] = sizeof(TimeOfDay);
    return sizes;
}();

constexpr ClassTable table { entries, body_sizes };
// The table is constexpr, so this limit is tested by the build and not at run time.
static_assert(invariant_walk_depth(table) <= runtime_root_capacity, "an invariant walk would run out of runtime roots");

} // namespace

ClassTable const& system_class_table() { return table; }

} // namespace meridor
