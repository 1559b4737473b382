#include "tests/support/stack_access.h"

#include <cstdint>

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
    for_each_record_from_top([&](Record& record) {
        if (record.head.kind != RecordKind::call_frame)
            return true;
        found = &record.frame;
        return false;
    });
    return found;
}

void cut_local_stack_back(Reference** earlier_top)
{
    auto holds = [earlier_top](LocalChunk* chunk) {
        auto at = std::uintptr_t(earlier_top), begin = std::uintptr_t(chunk->entries());
        return at >= begin && at <= std::uintptr_t(chunk->entries() + chunk->capacity);
    };
    // Chunk by chunk, as routines that return give their slots back: each chunk left becomes the
    // spare, and the one before it is entered at its end.
    while (!holds(local_stack.current)) {
        LocalChunk* previous = local_stack.current->previous;
        restore_local_stack(previous->entries() + previous->capacity);
    }
    local_stack.top = earlier_top;
}

} // namespace meridor
