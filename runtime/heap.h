#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/object.h"

namespace meridor {

// The collected heap: objects held by reference, moved by the collector, reclaimed when no root
// reaches them. Roots: every entry of local_stack, root_object, the target of every call frame
// and the object of every invariant clause on record_stack, and runtime_roots.

// Sets the limit on bytes_in_use and the stress mode; called at start-up from the settings.
void configure_heap(std::uint64_t limit, bool stress);

// Takes a block of 8 + body_bytes (already a multiple of 8) with the header written and the
// body zero-filled, collecting and then growing when no block is free. nullptr when none can
// be had within the limit.
Reference heap_allocate(std::uint32_t type_word, std::uint32_t body_bytes);

// A full collection: every live object is moved and every root updated.
void collect();

} // namespace meridor
