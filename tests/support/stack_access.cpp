/*
 * Measures, checks and cuts back the two run-time stacks by walking their chains of chunks. A
 * snapshot gathers the pointers and counts of one moment, so that two can be compared after a call
 * or an unwinding. The check goes from the chains to the bounds and then to the entries, because
 * later steps follow pointers that earlier ones have tested. Cutting back changes local_stack
 * alone.
 */
#include "tests/support/stack_access.h"

#include <cstdint>

#include "runtime/heap_state.h"
#include "runtime/root_stack.h"

namespace meridor {

std::size_t record_stack_depth()
{
    std::size_t depth = 0;
    for_each_record([&](Record&) { ++depth; });
    return depth;
}

std::size_t record_stack_chunks()
{
    std::size_t chunks = 0;
    for (RecordChunk* chunk = record_stack.first; chunk; chunk = chunk->next)
        ++chunks;
    return chunks;
}

std::size_t local_stack_chunks()
{
    std::size_t chunks = 0;
    for (LocalChunk* chunk = local_stack.first; chunk; chunk = chunk->next)
        ++chunks;
    return chunks;
}

CallFrame* top_call_frame()
{
    CallFrame* found = nullptr;
    // The callback returns true to go on to the record below and false to stop at the first call
    // frame.
    for_each_record_from_top([&](Record& record) {
        if (record.head.kind != RecordKind::call_frame)
            return true;
        found = &record.frame;
        return false;
    });
    return found;
}

StackSnapshot StackSnapshot::now()
{
    // The values go in by position and must keep the order of the struct's fields: depth and chunk
    // count share a type, so a swap would still compile.
    return StackSnapshot { record_stack.top, record_stack.current, record_stack_depth(), record_stack_chunks(), local_stack.top,
        local_stack.current, local_stack_chunks(), meridor::runtime_roots.count };
}

std::ostream& operator<<(std::ostream& out, StackSnapshot const& s)
{
    return out << "records: top " << s.record_top << " in chunk " << s.record_chunk << ", " << s.record_depth << " deep in "
               << s.record_chunks << " chunks; locals: top " << s.local_top << " in chunk " << s.local_chunk << " of "
               << s.local_chunks << "; " << s.runtime_roots << " run-time roots";
}

namespace {

// Follows the links forward to `current` and checks each back link on the way; chunks after it are
// not looked at. A null `current` gives false, since only chunks of the chain are compared.
template <typename Chunk>
bool leads_to(Chunk* first, Chunk* current)
{
    Chunk* previous = nullptr;
    for (Chunk* chunk = first; chunk; previous = chunk, chunk = chunk->next) {
        if (chunk->previous != previous)
            return false;
        if (chunk == current)
            return true;
    }
    return false;
}

bool is_sound(Reference object)
{
    if (!object || is_held_as_value(object))
        return true;
    // The address is tested first, so a header is read only inside the heap's space.
    return in_from_space(object) && !(header_of(object)->type_word & forwarded_mark);
}

} // namespace

char const* stack_fault()
{
    RecordStack const& records = record_stack;
    if (!leads_to(records.first, records.current))
        return "record_stack's current chunk is not in its chain";
    // `current` is not null here, as leads_to found it in the chain. A top equal to the end is
    // allowed: the chunk is full.
    if (records.base != records.current->records || records.end != records.base + record_chunk_size || records.top < records.base
        || records.top > records.end)
        return "record_stack's top lies outside its current chunk";
    // The walk does not stop at a fault, so of several the last one visited is returned.
    char const* fault = nullptr;
    for_each_record([&](Record& record) {
        switch (record.head.kind) {
        case RecordKind::call_frame:
            if (!record.frame.routine_name)
                fault = "a call frame without its routine's name";
            else if (!is_sound(record.frame.target))
                fault = "a call frame whose target is no object";
            break;
        case RecordKind::precondition:
        case RecordKind::postcondition:
        case RecordKind::class_invariant:
            // No tag is asked of it: a quiet clause writes its tag only once it turns out false.
            if (record.head.kind == RecordKind::class_invariant && !is_sound(record.clause.object))
                fault = "an invariant clause whose object is no object";
            break;
        default: fault = "a record of no known kind";
        }
    });
    if (fault)
        return fault;

    LocalStack const& locals = local_stack;
    bool const set_up = locals.first || locals.current || locals.top; // A failure at start-up may come before.
    if (set_up && (!locals.first || !leads_to(locals.first, locals.current)))
        return "local_stack's current chunk is not in its chain";
    if (set_up && (locals.end != locals.current->entries() + locals.current->capacity || locals.top < locals.current->entries() || locals.top > locals.end))
        return "local_stack's top lies outside its current chunk";
    for_each_local([&](Reference* entry) {
        if (!entry)
            fault = "an entry of local_stack that names no variable";
        else if (!is_sound(*entry))
            fault = "an entry of local_stack whose variable holds no object";
    });
    if (fault)
        return fault;

    // The count comes first because the loop below indexes `entries` up to it.
    if (runtime_roots.count > runtime_root_capacity)
        return "more run-time roots than their room";
    for (std::size_t i = 0; i < runtime_roots.count; ++i)
        if (!is_sound(runtime_roots.entries[i]))
            return "a run-time root that is no object";
    if (heap.collecting)
        return "a collection left half done";
    return nullptr;
}

void cut_local_stack_back(Reference** earlier_top)
{
    // Both ends count as inside, since a full chunk has its top at its end: with 4 slots, tops 0
    // to 4 are held. Comparing integers avoids ordering pointers into different arrays.
    auto holds = [earlier_top](LocalChunk* chunk) {
        auto at = std::uintptr_t(earlier_top), begin = std::uintptr_t(chunk->entries());
        return at >= begin && at <= std::uintptr_t(chunk->entries() + chunk->capacity);
    };
    // Chunk by chunk, as routines that return give their slots back: each chunk left becomes the
    // spare, and the one before it is entered at its end.
    while (!holds(local_stack.current)) {
        // `earlier_top` must lie in the current chunk or one before it, or the loop would run past
        // the first chunk.
        LocalChunk* previous = local_stack.current->previous;
        restore_local_stack(previous->entries() + previous->capacity);
    }
    local_stack.top = earlier_top;
}

} // namespace meridor
