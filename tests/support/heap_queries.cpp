/*
 * Reads and resets the global `heap` directly, without going through the collector.
 */
#include "tests/support/heap_queries.h"

#include <cstdlib>
#include <initializer_list>

namespace meridor {

bool is_heap_object(Reference object)
{
    // A block whose type word carries the forwarded mark does not count as an object.
    return object && in_from_space(object) && !(header_of(object)->type_word & forwarded_mark);
}

HeapStatistics heap_statistics() { return heap.statistics; }

void release_heap()
{
    for (Segment* segment : { heap.first, heap.spare }) {
        while (segment) {
            // Read before the free, which ends the segment's life.
            Segment* next = segment->next;
            std::free(segment);
            segment = next;
        }
    }
    std::uint64_t const limit = heap.limit;
    bool const stress = heap.stress;
    heap = Heap {};
    heap.limit = limit;
    heap.stress = stress;
}

} // namespace meridor
