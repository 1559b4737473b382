/*
 * Keeps the locations of reference variables in a linked list of chunks, where the collector finds
 * them. extend_local_stack moves on to the next chunk and restore_local_stack steps back to the
 * previous one, both switching current, end and top through enter. The chunk stepped back from
 * stays allocated as a spare, so calls that cross the same edge again need no new memory.
 */
#include "runtime/local_stack.h"

#include <cstdlib>

#include "runtime/exceptions.h"
#include "runtime/signal_hold.h"

namespace meridor {

LocalStack local_stack { nullptr, nullptr, nullptr, nullptr };

Reference never_an_object = nullptr;

namespace {

LocalChunk* new_chunk(LocalChunk* previous, std::size_t capacity)
{
    if (probe::refuses("local chunk"))
        return nullptr;
    auto* chunk = static_cast<LocalChunk*>(std::malloc(sizeof(LocalChunk) + capacity * sizeof(Reference*)));
    if (!chunk)
        return nullptr;
    chunk->previous = previous;
    chunk->next = nullptr;
    chunk->capacity = capacity;
    return chunk;
}

void fill_unused(Reference** from, Reference** to)
{
    for (Reference** entry = from; entry != to; ++entry)
        *entry = &never_an_object;
}

void enter(LocalChunk* chunk, Reference** top)
{
    local_stack.current = chunk;
    local_stack.end = chunk->entries() + chunk->capacity;
    local_stack.top = top;
}

void release_after(LocalChunk* keep)
{
    LocalChunk* chunk = keep->next;
    keep->next = nullptr;
    while (chunk) {
        LocalChunk* next = chunk->next;
        std::free(chunk);
        chunk = next;
    }
}

} // namespace

bool initialize_local_stack(std::size_t first_chunk_entries)
{
    LocalChunk* first = new_chunk(nullptr, first_chunk_entries);
    if (!first)
        return false;
    local_stack.first = first;
    enter(first, first->entries());
    return true;
}

Reference** extend_local_stack(std::size_t n)
{
    SignalHold hold;
    // Each chunk after the first has exactly local_chunk_size entries, so a larger request could
    // never fit.
    if (n > local_chunk_size)
        panic("out of locals");
    LocalChunk* next = local_stack.current->next;
    if (!next) {
        next = new_chunk(local_stack.current, local_chunk_size);
        if (!next) {
            out_of_memory_occurred = true;
            raise_runtime_exception(ExceptionCode::out_of_memory, "local stack");
        }
        local_stack.current->next = next;
    }
    // The collector visits chunks before the current one to their full capacity. With 3 entries
    // free and 5 wanted, those 3 must therefore hold a location that can be read.
    fill_unused(local_stack.top, local_stack.end);
    MERIDOR_PROBE(probe::Event::stack_change, 0, "extend_local_stack");
    Reference** start = next->entries();
    fill_unused(start, start + n); // Until the caller stores its locations, nothing stale is seen.
    enter(next, start + n);
    return start;
}

void restore_local_stack(Reference** saved_top)
{
    SignalHold hold;
    LocalChunk* spare = local_stack.current;
    // Frees what lies beyond the chunk being left, so at most one spare remains.
    release_after(spare);
    MERIDOR_PROBE(probe::Event::stack_change, 0, "restore_local_stack");
    enter(spare->previous, saved_top);
}

} // namespace meridor
