#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "runtime/object.h"

namespace meridor {

// A class's own invariant routine, called with the object and the occasion of the check.
using InvariantRoutine = void (*)(Reference object, std::int32_t where);

// The class of an attribute. The collector follows the attributes that hold references.
struct AttributeType {
    char const* class_name;
    bool holds_reference;
};

inline constexpr std::uint16_t value_class_flag = 0x100; // The class is declared a value class.
inline constexpr std::uint16_t value_form_flag = 0x200;  // This dynamic type is a value form.
inline constexpr DynamicType end_of_parents = -1;

// One entry per dynamic type, found by the dynamic type. The lists hold attribute_count items;
// `parents` ends with end_of_parents.
struct ClassEntry {
    std::int32_t attribute_count;
    char const* class_name;
    char const* const* attribute_names;
    DynamicType const* parents;
    AttributeType const* attribute_types;
    std::uint16_t flags;
    InvariantRoutine invariant;
    std::int32_t const* attribute_offsets;
};

// The class table and, beside it, the body-size table: both indexed by dynamic type.
struct ClassTable {
    std::span<ClassEntry const> entries;
    std::span<std::uint32_t const> body_sizes;
};

// Installed at start-up, before the root object is created; tests install tables of their own.
extern ClassTable const* class_table;

inline std::size_t dynamic_type_count() { return class_table->entries.size(); }
inline bool is_known_type(DynamicType type) { return type >= 0 && std::size_t(type) < dynamic_type_count(); }
inline ClassEntry const& class_entry(DynamicType type) { return class_table->entries[std::size_t(type)]; }
inline std::uint32_t body_size_of(DynamicType type) { return class_table->body_sizes[std::size_t(type)]; }

// The class name of a dynamic type; "" for a type the table does not know.
char const* class_name_of(DynamicType type);

} // namespace meridor
