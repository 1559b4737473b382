#pragma once

// The collected heap's own state: what heap.cpp keeps between calls, and what the tests and the
// benchmarks read back to check it.

#include <cstddef>
#include <cstdint>

#include "runtime/object.h"

namespace meridor {

struct HeapStatistics {
    std::uint64_t bytes_in_use;    // headers and bodies of the objects on the heap
    std::uint64_t objects;         // objects on the heap
    std::uint64_t collections;
    std::uint64_t objects_moved;   // over all collections
    std::uint64_t bytes_reserved;  // memory taken from the operating system
};

// A block of memory taken from the operating system. Objects lie packed from begin() to `top`,
// each a Header followed by size_word bytes of body; `end` bounds the room left.
struct Segment {
    Segment* next;
    std::byte* top;
    std::byte* end;
    std::uint64_t capacity;

    std::byte* begin() { return reinterpret_cast<std::byte*>(this + 1); }
    // Whether `at` is the body of an object here; a body of 0 bytes may lie at `top` itself.
    bool holds(std::uintptr_t at) { return at >= std::uintptr_t(begin()) + sizeof(Header) && at <= std::uintptr_t(top); }
};
static_assert(sizeof(Segment) % 8 == 0, "bodies must stay 8-byte aligned");

// Set in the header word of an object already copied. The dynamic type bits stay as they were,
// so a report written mid-collection still finds the type of an old copy.
inline constexpr std::uint32_t forwarded_mark = 0x40000;

// The heap is the list of segments from `first`; allocation bumps in `current`, and every
// segment after it is empty. `spare` is the to-space of the next collection, kept so that a
// collection in a steady state needs nothing from the operating system.
struct Heap {
    Segment* first = nullptr;
    Segment* current = nullptr;
    Segment* spare = nullptr;
    std::uint64_t capacity = 0; // of the segments from `first`
    std::uint64_t limit = UINT64_MAX;
    bool stress = false;
    bool collecting = false;
    HeapStatistics statistics {};
};

extern Heap heap;

// Whether the reference lies in the heap's current segments, the from-space of a collection.
inline bool in_from_space(Reference object)
{
    auto at = std::uintptr_t(object);
    for (Segment* segment = heap.first; segment; segment = segment->next) {
        if (segment->holds(at))
            return true;
        if (segment == heap.current)
            return false; // The segments after it are empty.
    }
    return false;
}

} // namespace meridor
