// Placeholder until this part of the run-time lands; it keeps the build linking.
#include "runtime/heap.h"
namespace meridor {
void configure_heap(std::uint64_t, bool) { }
Reference heap_allocate(std::uint32_t, std::uint32_t) { return nullptr; }
void collect() { }
bool is_heap_object(Reference) { return false; }
HeapStatistics heap_statistics() { return {}; }
void release_heap() { }
}
