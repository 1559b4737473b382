#pragma once

// What the tests and the benchmarks ask of the collected heap, read from its own state; the
// program asks none of it.

#include "runtime/heap_state.h"
#include "runtime/object.h"

namespace meridor {

// Whether the reference is the body of a block on the collected heap.
bool is_heap_object(Reference object);

HeapStatistics heap_statistics();

// Gives all the heap's memory back, keeping its limit and stress mode, and starts the counts
// again from zero.
void release_heap();

} // namespace meridor
