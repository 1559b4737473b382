#include "runtime/heap.h"

#include <cstdlib>
#include <cstring>

#include "runtime/class_table.h"
#include "runtime/heap_state.h"
#include "runtime/local_stack.h"
#include "runtime/probe.h"
#include "runtime/record_stack.h"
#include "runtime/root_stack.h"
#include "runtime/signal_hold.h"

namespace meridor {

Heap heap;

namespace {

// Room for a small program's objects: a run that needs little touches one page of heap, and a
// heap that needs more doubles from here.
inline constexpr std::uint64_t min_segment_bytes = 1024;
// A forwarded object's size word holds the new place in 8-byte units, so the to-space, which is
// as large as the whole heap, must stay below 2^32 units.
inline constexpr std::uint64_t max_heap_bytes = std::uint64_t(1) << 35;

Segment* new_segment(std::uint64_t capacity)
{
    if (probe::refuses("heap space"))
        return nullptr;
    auto* segment = static_cast<Segment*>(std::malloc(sizeof(Segment) + capacity));
    if (!segment)
        return nullptr;
    segment->next = nullptr;
    segment->top = segment->begin();
    segment->end = segment->begin() + capacity;
    segment->capacity = capacity;
    heap.statistics.bytes_reserved += capacity;
    return segment;
}

void free_segment(Segment* segment)
{
    heap.statistics.bytes_reserved -= segment->capacity;
    std::free(segment);
}

bool within_limit(std::uint64_t bytes)
{
    std::uint64_t in_use = heap.statistics.bytes_in_use;
    return in_use <= heap.limit && bytes <= heap.limit - in_use;
}

// Makes `current` a segment with room for `bytes`, moving on to the empty ones after it.
bool find_room(std::uint64_t bytes)
{
    for (Segment* segment = heap.current; segment; segment = segment->next) {
        if (bytes <= std::uint64_t(segment->end - segment->top)) {
            heap.current = segment;
            return true;
        }
    }
    return false;
}

// Adds an empty segment at the end: at least as large as the heap already is, so that the heap
// doubles and the number of collections stays small against the number of allocations.
bool grow(std::uint64_t bytes)
{
    std::uint64_t capacity = heap.capacity > min_segment_bytes ? heap.capacity : min_segment_bytes;
    if (capacity < bytes)
        capacity = bytes;
    if (capacity > max_heap_bytes - heap.capacity) {
        if (bytes > max_heap_bytes - heap.capacity)
            return false;
        capacity = max_heap_bytes - heap.capacity;
    }
    Segment* segment = new_segment(capacity);
    if (!segment)
        return false;
    heap.capacity += capacity;
    if (!heap.first) {
        heap.first = heap.current = segment;
        return true;
    }
    Segment* last = heap.current;
    while (last->next)
        last = last->next;
    last->next = segment;
    return true;
}

// Blocks are 8-byte aligned and a multiple of 8 long; word moves beat a library call on the
// small objects that make up most of a heap.
void clear_words(std::byte* to, std::uint64_t bytes)
{
    for (std::uint64_t done = 0; done < bytes; done += 8)
        std::memset(to + done, 0, 8);
}

void copy_words(std::byte* to, std::byte const* from, std::uint64_t bytes)
{
    for (std::uint64_t done = 0; done < bytes; done += 8)
        std::memcpy(to + done, from + done, 8);
}

Reference place(std::uint32_t type_word, std::uint32_t body_bytes)
{
    Segment* segment = heap.current;
    auto* header = reinterpret_cast<Header*>(segment->top);
    segment->top += sizeof(Header) + body_bytes;
    header->type_word = type_word & ~forwarded_mark; // That mark is the collector's alone.
    header->size_word = body_bytes;
    Reference body = header + 1;
    clear_words(static_cast<std::byte*>(body), body_bytes);
    heap.statistics.bytes_in_use += sizeof(Header) + body_bytes;
    ++heap.statistics.objects;
    return body;
}

// One collection's copying state: objects are copied to `free`, and `scan` follows behind,
// fixing the references inside each copy, until it catches up.
struct Copying {
    Segment* to;
    std::byte* free;
    std::uint64_t moved;
};

// The reference attributes of an object, by its dynamic type; none for a type the table lacks.
template <typename Visitor>
void for_each_reference_attribute(std::byte* body, std::uint32_t type_word, Visitor&& visit)
{
    DynamicType type = DynamicType(type_word & dynamic_type_bits);
    if (!class_table || !is_known_type(type))
        return;
    ClassEntry const& entry = class_entry(type);
    if (!entry.attribute_types || !entry.attribute_offsets)
        return;
    for (std::int32_t i = 0; i < entry.attribute_count; ++i) {
        if (entry.attribute_types[i].holds_reference)
            visit(*reinterpret_cast<Reference*>(body + entry.attribute_offsets[i]));
    }
}

// Gives the slot the reference's new place, copying the object on its first visit.
void forward(Copying& copying, Reference& slot)
{
    Reference object = slot;
    if (!object || !in_from_space(object))
        return; // Void, an object held as a value, or one already in to-space.
    Header* old_header = header_of(object);
    if (old_header->type_word & forwarded_mark) {
        slot = copying.to->begin() + std::uint64_t(old_header->size_word) * 8 + sizeof(Header);
        return;
    }
    std::uint64_t bytes = sizeof(Header) + old_header->size_word;
    auto* new_header = reinterpret_cast<Header*>(copying.free);
    copy_words(copying.free, reinterpret_cast<std::byte*>(old_header), bytes); // Whole before anything points to it.
    copying.free += bytes;
    ++copying.moved;
    old_header->size_word = std::uint32_t((reinterpret_cast<std::byte*>(new_header) - copying.to->begin()) / 8);
    old_header->type_word |= forwarded_mark;
    slot = new_header + 1;
}

void forward_root(Copying& copying, Reference& slot)
{
    Reference object = slot;
    if (object && is_held_as_value(object) && !in_from_space(object)) {
        // Never a heap block: it stays where its holder put it, and only what it refers to moves.
        for_each_reference_attribute(static_cast<std::byte*>(object), header_of(object)->type_word,
            [&](Reference& attribute) { forward(copying, attribute); });
        return;
    }
    forward(copying, slot);
}

void forward_roots(Copying& copying)
{
    for_each_local([&](Reference* entry) { forward_root(copying, *entry); });
    forward_root(copying, root_object);
    for_each_record([&](Record& record) {
        if (record.head.kind == RecordKind::call_frame)
            forward_root(copying, record.frame.target);
        else if (record.head.kind == RecordKind::class_invariant)
            forward_root(copying, record.clause.object);
    });
    for (std::size_t i = 0; i < runtime_roots.count; ++i)
        forward_root(copying, runtime_roots.entries[i]);
}

// A to-space that can hold every object now on the heap: the spare when it is large enough.
Segment* take_to_space()
{
    std::uint64_t needed = heap.capacity > min_segment_bytes ? heap.capacity : min_segment_bytes;
    if (heap.spare && heap.spare->capacity >= needed) {
        Segment* to = heap.spare;
        heap.spare = nullptr;
        to->top = to->begin();
        to->next = nullptr;
        return to;
    }
    return new_segment(needed);
}

// Keeps the largest old segment as the next spare and gives the others back.
void release_from_space(Segment* from)
{
    Segment* largest = heap.spare;
    heap.spare = nullptr;
    while (from) {
        Segment* next = from->next;
        if (!largest || from->capacity > largest->capacity) {
            if (largest)
                free_segment(largest);
            largest = from;
        } else {
            free_segment(from);
        }
        from = next;
    }
    if (largest)
        largest->next = nullptr; // It may have led to a segment given back above.
    heap.spare = largest;
}

// False when no to-space could be had; the heap is then as it was.
bool collect_now()
{
    if (heap.collecting)
        return false;
    if (!heap.first) {
        ++heap.statistics.collections;
        return true;
    }
    Segment* to = take_to_space();
    if (!to)
        return false;

    SignalHold hold; // The roots are whole again before a held signal is handled.
    heap.collecting = true;
    Copying copying { to, to->begin(), 0 };
    forward_roots(copying);
    for (std::byte* scan = to->begin(); scan != copying.free;) {
        auto* header = reinterpret_cast<Header*>(scan);
        std::byte* body = scan + sizeof(Header);
        for_each_reference_attribute(body, header->type_word, [&](Reference& attribute) { forward(copying, attribute); });
        scan = body + header->size_word;
    }
    to->top = copying.free;

    Segment* from = heap.first;
    heap.first = heap.current = to;
    heap.capacity = to->capacity;
    release_from_space(from);
    heap.statistics.bytes_in_use = std::uint64_t(copying.free - to->begin());
    heap.statistics.objects = copying.moved;
    heap.statistics.objects_moved += copying.moved;
    ++heap.statistics.collections;
    heap.collecting = false;
    return true;
}

[[gnu::noinline]] Reference allocate_slowly(std::uint32_t type_word, std::uint32_t body_bytes)
{
    std::uint64_t bytes = sizeof(Header) + std::uint64_t(body_bytes);
    bool collected = false;
    if (heap.stress || !within_limit(bytes)) {
        collected = collect_now();
        if (!within_limit(bytes))
            return nullptr;
    }
    if (find_room(bytes))
        return place(type_word, body_bytes);
    if (!collected) {
        collected = collect_now();
        // Little room gained means the next collection would come soon: grow now rather than
        // collect over and over what is mostly live.
        bool crowded = heap.statistics.bytes_in_use + bytes > heap.capacity / 2;
        if (collected && !crowded && find_room(bytes))
            return place(type_word, body_bytes);
    }
    grow(bytes); // Refused or not, the room that there is may still do.
    if (find_room(bytes))
        return place(type_word, body_bytes);
    return nullptr;
}

} // namespace

void configure_heap(std::uint64_t limit, bool stress)
{
    heap.limit = limit;
    heap.stress = stress;
}

Reference heap_allocate(std::uint32_t type_word, std::uint32_t body_bytes)
{
    Segment* segment = heap.current;
    std::uint64_t bytes = sizeof(Header) + std::uint64_t(body_bytes);
    if (!segment || heap.stress || bytes > std::uint64_t(segment->end - segment->top) || !within_limit(bytes)) [[unlikely]]
        return allocate_slowly(type_word, body_bytes);
    return place(type_word, body_bytes);
}

void collect()
{
    collect_now();
}

} // namespace meridor
