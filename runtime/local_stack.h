#pragma once

#include <cstddef>

#include "runtime/object.h"
#include "runtime/probe.h"

namespace meridor {

// Each entry is the location of a variable that holds a reference (or void). The collector reads
// the reference there and writes the new one back when it moves the object. Entries below `top`
// in the current chunk, and every entry of the chunks before it, are live; a chunk left early is
// filled to its end with the location of a variable that never holds an object.
struct LocalChunk {
    LocalChunk* previous;
    LocalChunk* next; // In use, or the one spare kept after the current chunk.
    std::size_t capacity;
    Reference** entries() { return reinterpret_cast<Reference**>(this + 1); }
};

struct LocalStack {
    Reference** top;
    Reference** end;
    LocalChunk* current;
    LocalChunk* first;
};

extern LocalStack local_stack;

// A location that never holds an object, so that the collector finds nothing there: it fills
// the ends of chunks left early, and the slots that nobody can read.
extern Reference never_an_object;

inline constexpr std::size_t local_chunk_size = 1000;       // Every chunk after the first.
inline constexpr std::size_t default_first_local_chunk = local_chunk_size;

// Sets up the first chunk; called once at start-up, before any routine runs. Returns false when
// no memory can be had for it.
bool initialize_local_stack(std::size_t first_chunk_entries);

// Called only when fewer than n entries are free in the current chunk. Returns the first of n
// consecutive entries at the start of the next chunk, which becomes current.
Reference** extend_local_stack(std::size_t n);

// Puts the top back to `saved_top`, which lies in the chunk before the current one.
void restore_local_stack(Reference** saved_top);

// Visits every live entry, for the collector.
template <typename Visitor>
void for_each_local(Visitor&& visit)
{
    for (LocalChunk* chunk = local_stack.first; chunk; chunk = chunk->next) {
        Reference** begin = chunk->entries();
        Reference** end = chunk == local_stack.current ? local_stack.top : begin + chunk->capacity;
        for (Reference** entry = begin; entry != end; ++entry)
            visit(*entry);
        if (chunk == local_stack.current)
            return;
    }
}

} // namespace meridor
