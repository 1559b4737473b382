/*
 * Exercises the moving collector: which roots keep an object alive, how references follow it to
 * its new place, and when allocation collects, grows the heap or raises an exception. Tests
 * register their references through the fixture's local() or through a runtime structure,
 * allocate, collect, and then read back through the same root, since a plain copy of a reference
 * still holds the old address. Byte counts in the checks add an 8-byte header to each body,
 * rounded up to a multiple of 8. Limits, stress mode and the allocation gate steer the heap into
 * its rarer paths.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/clause_protocol.h"
#include "runtime/creation.h"
#include "runtime/evaluating_contract.h"
#include "runtime/exceptions.h"
#include "runtime/heap.h"
#include "runtime/heap_state.h"
#include "runtime/local_stack.h"
#include "runtime/probe.h"
#include "runtime/record_stack.h"
#include "runtime/root_stack.h"
#include "tests/heap/heap_fixture.h"
#include "tests/support/heap_queries.h"
#include "tests/support/stack_access.h"

namespace meridor::testing {
namespace {

void make_garbage(int count)
{
    // Each object takes 16 bytes, 8 of header and 8 of body. The reference is dropped at once, so
    // the next collection may reclaim it.
    for (int i = 0; i < count; ++i)
        fields_of(allocate_object(leaf_type, leaf_type, 8))[0] = -1;
}

// Each kind of root that the collector honours, holding one object and reading it back.
enum class RootKind { local, frame_target, invariant_clause, runtime_root, root_object, attribute_of_value_object };
// Indexed by the enumerator's number, so the names must stay in the order of RootKind; they also
// become the names of the test cases.
char const* const root_kind_names[] = { "local", "frame_target", "invariant_clause", "runtime_root", "root_object", "attribute_of_value_object" };
void PrintTo(RootKind kind, std::ostream* out) { *out << root_kind_names[int(kind)]; }

class EveryRoot : public HeapTest, public ::testing::WithParamInterface<RootKind> {
protected:
    // Leaves the object reachable through the chosen kind of root alone, and remembers where that
    // root is so that held() can read it after a collection.
    void hold(Reference object)
    {
        switch (GetParam()) {
        case RootKind::local:
            // Keeps the address of the registered variable, not the reference in it, because the
            // collector rewrites the variable.
            m_local = &local(object);
            break;
        case RootKind::frame_target:
            m_frame = push_call_frame("set", 25, object, 0, 0, 0);
            break;
        case RootKind::invariant_clause:
            push_invariant_clause("state_valid", object);
            m_clause = &top_record()->clause;
            // The flag is cleared while the record stays on its stack, so the record alone must
            // keep the object alive, whatever the flag says.
            evaluating_contract = contract_clear;
            break;
        case RootKind::runtime_root:
            // The push gives a number by which runtime_root() finds the root again.
            m_root = push_runtime_root(object);
            break;
        case RootKind::root_object:
            root_object = object;
            break;
        case RootKind::attribute_of_value_object:
            // The block is zeroed first and gets its type word afterwards, as the fill would erase
            // it. It is a member because the root registered here must still point to it after
            // hold() returns.
            fill_memory(&m_holder, 0, sizeof m_holder);
            m_holder.header.type_word = value_mark | value_link_type;
            next_of(m_holder.reference()) = object;
            local(m_holder.reference());
            break;
        }
    }
    // Reads the root itself each time. A reference saved before a collection would show neither
    // the move nor a missed update.
    Reference held()
    {
        switch (GetParam()) {
        case RootKind::local: return *m_local;
        case RootKind::frame_target: return m_frame->target;
        case RootKind::invariant_clause: return m_clause->object;
        case RootKind::runtime_root: return runtime_root(m_root);
        case RootKind::root_object: return root_object;
        case RootKind::attribute_of_value_object: return next_of(m_holder.reference());
        }
        return nullptr;
    }

private:
    Reference* m_local = nullptr;
    CallFrame* m_frame = nullptr;
    ClauseRecord* m_clause = nullptr;
    std::size_t m_root = 0;
    ValueBlock<16> m_holder;
};

TEST_P(EveryRoot, KeepsItsObjectAliveAndIsUpdatedToItsNewPlace)
{
    // Garbage on both sides of the object makes the first collection pick it out from among dead
    // ones.
    make_garbage(10);
    hold(new_leaf(12, 31));
    make_garbage(10);

    // Three rounds make the object leave a space that an earlier collection copied into, and not
    // just the one it was allocated in.
    for (int collection = 0; collection < 3; ++collection) {
        Reference before = held();
        collect();
        Reference after = held();
        EXPECT_NE(after, before) << "collection " << collection << " did not move the object";
        EXPECT_TRUE(is_heap_object(after));
        // The old place must no longer count as heap once the object has moved.
        EXPECT_FALSE(is_heap_object(before));
        EXPECT_EQ(header_of(after)->type_word, std::uint32_t(leaf_type));
        EXPECT_EQ(header_of(after)->size_word, 8u);
        EXPECT_EQ(fields_of(after)[0], 12);
        EXPECT_EQ(fields_of(after)[1], 31);
        EXPECT_EQ(heap_statistics().objects, 1u);
        // Only the leaf is left, 8 + 8 bytes; the 20 garbage objects are gone, and a value object
        // that holds it adds nothing.
        EXPECT_EQ(heap_statistics().bytes_in_use, 16u);
    }
}

INSTANTIATE_TEST_SUITE_P(Collector, EveryRoot,
    ::testing::Values(RootKind::local, RootKind::frame_target, RootKind::invariant_clause, RootKind::runtime_root,
        RootKind::root_object, RootKind::attribute_of_value_object),
    [](auto const& test) { return std::string(root_kind_names[int(test.param)]); });

using Collector = HeapTest;

TEST_F(Collector, UpdatesLocalsInEveryChunkOfTheLocalStack)
{
    Reference& in_first_chunk = local(new_leaf(1, 2));
    // Taken before the stack is extended, so that the end of the test can go back to this point.
    Reference** saved_top = local_stack.top;
    Reference** slots = extend_local_stack(2);
    Reference in_second_chunk = new_leaf(3, 4);
    // The slot holds the address of the variable, so the collector can change the variable through
    // it.
    slots[0] = &in_second_chunk;
    slots[1] = &in_second_chunk; // The same variable twice: it moves once.
    Reference first_before = in_first_chunk, second_before = in_second_chunk;

    collect();

    EXPECT_NE(in_first_chunk, first_before);
    EXPECT_NE(in_second_chunk, second_before);
    EXPECT_EQ(fields_of(in_first_chunk)[1], 2);
    EXPECT_EQ(fields_of(in_second_chunk)[1], 4);
    // Three slots are in use but only two objects exist: the second visit to the same variable
    // must neither copy the leaf again nor spoil the updated reference.
    EXPECT_EQ(heap_statistics().objects, 2u);
    // The slots point to a variable of this test, so they must go before it does.
    restore_local_stack(saved_top);
}

TEST_F(Collector, ReclaimsWhatNoRootReaches)
{
    Reference& kept = local(new_leaf(1, 2));
    collect();
    // Taken after a collection, so the baseline holds the one live leaf and nothing else.
    HeapStatistics before = heap_statistics();

    make_garbage(40); // Room for it in the first segment: no collection starts before the test's.
    Reference cycle = allocate_object(pair_type, pair_type, 16);
    left_of(cycle) = right_of(cycle) = cycle; // Reaches itself, and nothing else reaches it.
    // The pair has a 16-byte body, so it adds 24 bytes to the 640 of the garbage. Together with
    // the unchanged collection count, this shows that dead objects still count until a collection.
    EXPECT_EQ(heap_statistics().bytes_in_use, before.bytes_in_use + 40 * 16 + 24);
    EXPECT_EQ(heap_statistics().collections, before.collections);

    collect();
    HeapStatistics after = heap_statistics();
    EXPECT_EQ(after.bytes_in_use, before.bytes_in_use);
    EXPECT_EQ(after.objects, before.objects);
    EXPECT_EQ(fields_of(kept)[1], 2);
}

TEST_F(Collector, FollowsReferenceAttributesKeepingOrderSharingAndCycles)
{
    Reference& list = local();
    // Each link goes in at the head, so the list reads 999 down to 0.
    for (int i = 0; i < 1000; ++i)
        push_link(list, i);
    Reference& shared = local(new_leaf(7, 8));
    Reference& pair = local(allocate_object(pair_type, pair_type, 16));
    Reference& outer = local(allocate_object(pair_type, pair_type, 16));
    left_of(pair) = shared;
    // One pair refers to itself, and both pairs refer to the same leaf. A collector that did not
    // recognise copied objects would loop on the first and duplicate the second.
    right_of(pair) = pair;
    left_of(outer) = shared;
    right_of(outer) = pair;
    shared = nullptr;
    pair = nullptr; // Only `outer` and `list` hold roots now.
    make_garbage(100);

    collect();

    EXPECT_EQ(heap_statistics().objects, 1000u + 3u);
    // A link and a pair take 24 bytes each and the leaf 16: 24000 + 16 + 48 = 24064.
    EXPECT_EQ(heap_statistics().bytes_in_use, 1000u * 24 + 16 + 2 * 24);
    std::int64_t expected = 999;
    for (Reference link = list; link; link = next_of(link), --expected) {
        ASSERT_TRUE(is_heap_object(link));
        ASSERT_EQ(value_of(link), expected);
    }
    // The count goes down once per link, from 999 to -1 after 1000 links, so a list cut short
    // fails here.
    EXPECT_EQ(expected, -1);
    Reference inner = right_of(outer);
    EXPECT_TRUE(is_heap_object(inner));
    EXPECT_EQ(right_of(inner), inner) << "a cycle must come back to the same copy";
    EXPECT_EQ(left_of(inner), left_of(outer)) << "a shared object is copied once";
    EXPECT_EQ(fields_of(left_of(outer))[0], 7);
}

// The to-space of the next collection is one segment of its own: whatever the heap grew to, the
// spare kept from it leads to no segment that was given back.
TEST_F(Collector, KeepsOneWholeSpareAfterTheHeapGrew)
{
    Reference& list = local();
    for (int i = 0; i < 1000; ++i)
        push_link(list, i);
    // The 1000 links take 24000 bytes. If a first segment could hold them all, the checks below
    // would pass without testing a grown heap, so the test stops here.
    ASSERT_NE(heap.first->next, nullptr) << "the heap was meant to grow past its first segment";
    collect();
    ASSERT_NE(heap.spare, nullptr);
    EXPECT_EQ(heap.spare->next, nullptr);
}

TEST_F(Collector, LeavesObjectsHeldAsValuesWhereTheyAre)
{
    // The value objects live in the test's own stack frame, so the collector may visit them but
    // must neither copy them nor change their headers.
    ValueBlock<16> holder;
    fill_memory(&holder, 0, sizeof holder);
    holder.header.type_word = value_mark | value_link_type;
    value_of(holder.reference()) = 42;
    // No root reaches the leaf until the holder is registered as a local below, so no other object
    // may be allocated between the two.
    next_of(holder.reference()) = new_leaf(3, 4);
    ValueBlock<8> clock;
    fill_memory(&clock, 0, sizeof clock);
    clock.header.type_word = 0x2001A;
    fields_of(clock.reference())[0] = 12;
    Reference& holder_local = local(holder.reference());
    Reference& clock_local = local(clock.reference());
    // The clock is now reachable from a local and from a call frame, and both must go on pointing
    // to the same block.
    CallFrame* frame = push_call_frame("tick", 25, clock.reference(), 0, 0, 0);
    // A byte copy taken before the collections, to compare header and body in one step.
    ValueBlock<8> copy_of_clock = clock;

    collect();
    // The second collection starts from a reference that the first one already updated inside the
    // holder.
    collect();

    EXPECT_EQ(holder_local, holder.reference());
    EXPECT_EQ(clock_local, clock.reference());
    EXPECT_EQ(frame->target, clock.reference());
    EXPECT_EQ(std::memcmp(&clock, &copy_of_clock, sizeof clock), 0) << "header, size word and body unchanged";
    EXPECT_EQ(holder.header.type_word, value_mark | value_link_type);
    EXPECT_EQ(holder.header.size_word, 0u);
    EXPECT_EQ(value_of(holder.reference()), 42);
    EXPECT_FALSE(is_heap_object(holder.reference()));
    // Only the leaf that the value object refers to is on the heap, at its new place.
    Reference leaf = next_of(holder.reference());
    EXPECT_TRUE(is_heap_object(leaf));
    EXPECT_EQ(fields_of(leaf)[1], 4);
    EXPECT_EQ(heap_statistics().objects, 1u);
    // Value objects count neither as heap objects nor in the bytes in use; these 16 are the leaf.
    EXPECT_EQ(heap_statistics().bytes_in_use, 16u);
}

TEST_F(Collector, IsSafeOnAnEmptyHeapAndAfterRelease)
{
    // A registered local that stays null, which the collector must pass over.
    Reference& nothing = local();
    collect();
    EXPECT_EQ(heap_statistics().bytes_in_use, 0u);
    Reference& gone = local(new_leaf(1, 1));
    release_heap();
    gone = nullptr; // The released object is gone; so is what referred to it.
    collect();
    collect();
    EXPECT_EQ(nothing, nullptr);
    EXPECT_EQ(heap_statistics().objects, 0u);
}

TEST_F(Collector, AllocationCollectsGarbageWithoutGrowingTheHeap)
{
    Reference& list = local();
    for (int i = 0; i < 100; ++i)
        push_link(list, i);
    std::uint64_t reserved = 0;
    for (int round = 0; round < 20; ++round) {
        // Each round allocates 800000 bytes of garbage beside 2400 live bytes. The heap may grow
        // in the first round; the size it has then must do for the other nineteen.
        make_garbage(50000);
        if (round == 0)
            reserved = heap_statistics().bytes_reserved;
    }
    EXPECT_GT(heap_statistics().collections, 20u);
    EXPECT_EQ(heap_statistics().bytes_reserved, reserved);
    EXPECT_EQ(length_of(list), 100);
    EXPECT_EQ(value_of(list), 99);
}

TEST_F(Collector, GarbageNeverCountsAgainstTheLimit)
{
    // The limit of 160 bytes holds ten leaves. With one kept, nine allocations fit between
    // collections, so 10000 need at least 1111, the 10000 / 9 checked below.
    configure_heap(10 * 16, false);
    Reference& kept = local(new_leaf(5, 6));
    make_garbage(10000);
    EXPECT_GE(heap_statistics().collections, 10000u / 9);
    EXPECT_LE(heap_statistics().bytes_in_use, 10u * 16);
    EXPECT_EQ(fields_of(kept)[0], 5);
}

TEST_F(Collector, StressModeMovesEveryLiveObjectAtEveryAllocation)
{
    // The limit is out of reach here; the second argument turns stress mode on.
    configure_heap(UINT64_MAX, true);
    Reference& list = local();
    for (std::uint64_t live = 0; live < 300; ++live) {
        HeapStatistics before = heap_statistics();
        // A plain copy, not registered as a root, so it keeps the address that the head had before
        // the allocation.
        Reference old_head = list;
        push_link(list, std::int64_t(live));
        HeapStatistics after = heap_statistics();
        ASSERT_EQ(after.collections, before.collections + 1);
        // The collection runs before the new link exists, so it moves the links already in the
        // list: none in the first round, 299 in the last.
        ASSERT_EQ(after.objects_moved, before.objects_moved + live);
        if (old_head) {
            ASSERT_NE(next_of(list), old_head);
        }
    }
    EXPECT_EQ(length_of(list), 300);
    std::int64_t expected = 299;
    for (Reference link = list; link; link = next_of(link))
        ASSERT_EQ(value_of(link), expected--);
}

// The limit counts headers and bodies exactly; live objects are kept as a list.
struct LimitCase {
    char const* name;
    // Bytes asked for the body of one link, before the header and the rounding are added.
    std::uint32_t body_size;
    std::uint64_t limit;
    // Links that can be alive at once under the limit; the next one must raise the exception.
    int fitting;
};
void PrintTo(LimitCase const& limit, std::ostream* out) { *out << limit.name; }

class HeapLimit : public HeapTest, public ::testing::WithParamInterface<LimitCase> { };

TEST_P(HeapLimit, RaisesNoMoreMemoryAtTheAllocationThatPassesIt)
{
    LimitCase const& limit = GetParam();
    configure_heap(limit.limit, false);
    Reference& list = local();
    CallFrame* make = push_call_frame("make", 6, nullptr, 0, 0, 0);
    make->step = 1;
    // For a limit of 120 this makes 7 leaves, 112 bytes, so a 24-byte link no longer fits without
    // reclaiming them.
    make_garbage(int(limit.limit / 16)); // Up to the limit: the first link needs a collection.
    int made = 0;
    ExceptionTrace trace = unwound_by([&] {
        for (;;) {
            push_link(list, made, limit.body_size);
            // Runs only after push_link returns, so the attempt that raises the exception is not
            // counted.
            ++made;
            // A failed assertion returns from the lambda, which ends the loop if the limit is
            // never enforced.
            ASSERT_LE(made, limit.fitting) << "the limit was passed";
        }
    });

    EXPECT_EQ(made, limit.fitting);
    ASSERT_GE(trace.count, 2u);
    EXPECT_EQ(trace.entries[0].code, ExceptionCode::no_more_memory);
    EXPECT_STREQ(trace.entries[0].routine, "make");
    // The entry for the exception itself has step 0; the step set on the frame above shows in the
    // routine failure that follows.
    EXPECT_EQ(trace.entries[0].step, 0);
    EXPECT_STREQ(trace.entries[0].tag, "object allocation");
    EXPECT_EQ(trace.entries[1].code, ExceptionCode::routine_failure);
    EXPECT_EQ(trace.entries[1].step, 1);
    EXPECT_FALSE(trace.out_of_memory);
    // The failed allocation must leave the list whole, with its root still registered after the
    // unwinding.
    EXPECT_EQ(length_of(list), limit.fitting);
    EXPECT_LE(heap_statistics().bytes_in_use, limit.limit);
}

// A 16-byte body takes 24 bytes with its header, so 120 bytes hold five links and 119 only four. A
// 17-byte body is rounded to 24 and takes 32, so 128 bytes hold four and 127 three. With 0 or 23
// bytes even the first link fails.
INSTANTIATE_TEST_SUITE_P(Collector, HeapLimit,
    ::testing::Values(LimitCase { "exact_fit", 16, 5 * 24, 5 }, LimitCase { "one_byte_short", 16, 5 * 24 - 1, 4 },
        LimitCase { "rounded_body_counted", 17, 4 * 32, 4 }, LimitCase { "rounding_passes_it", 17, 4 * 32 - 1, 3 },
        LimitCase { "zero", 16, 0, 0 }, LimitCase { "smaller_than_one_object", 16, 23, 0 }),
    [](auto const& test) { return std::string(test.param.name); });

// Returning true refuses the request. Only requests named heap space are refused, so other runtime
// memory can still be had while the exception is raised and unwound.
bool refuse_heap_space(char const* what)
{
    return std::strcmp(what, "heap space") == 0;
}

using HeapSpace = HeapTest;

TEST_F(HeapSpace, RefusedOnAnEmptyHeapRaisesNoMoreMemory)
{
    probe::allocation_gate = &refuse_heap_space;
    ExceptionTrace trace = unwound_by([&] { new_leaf(0, 0); });
    ASSERT_GE(trace.count, 1u);
    EXPECT_EQ(trace.entries[0].code, ExceptionCode::no_more_memory);
    EXPECT_STREQ(trace.entries[0].tag, "object allocation");
    // The refused request must leave no reserved bytes counted.
    EXPECT_EQ(heap_statistics().bytes_reserved, 0u);
}

TEST_F(HeapSpace, RefusedWhenEverythingIsLiveRaisesOnceTheRoomIsUsedUp)
{
    Reference& list = local();
    // The first link makes the heap reserve its memory while that is still allowed.
    push_link(list, 0);
    probe::allocation_gate = &refuse_heap_space;
    std::uint64_t reserved = heap_statistics().bytes_reserved;
    int made = 1;
    ExceptionTrace trace = unwound_by([&] {
        // The bound only ends the loop if no exception ever comes; the check after it then fails.
        for (; made < 10'000'000; ++made)
            push_link(list, made);
    });
    EXPECT_LT(made, 10'000'000);
    ASSERT_GE(trace.count, 1u);
    EXPECT_EQ(trace.entries[0].code, ExceptionCode::no_more_memory);
    EXPECT_EQ(heap_statistics().bytes_reserved, reserved);
    // Every link made before the refusal is still in the list, so the failed attempt to find room
    // lost nothing live.
    EXPECT_EQ(length_of(list), made);

    probe::allocation_gate = nullptr; // Memory again: the heap grows and goes on.
    push_link(list, made);
    EXPECT_EQ(length_of(list), made + 1);
    EXPECT_GT(heap_statistics().bytes_reserved, reserved);
}

TEST_F(HeapSpace, RefusedStillLetsCollectionsReclaimGarbage)
{
    Reference& list = local();
    for (int i = 0; i < 10; ++i)
        push_link(list, i);
    collect(); // From now on a collection has a space to copy into.
    probe::allocation_gate = &refuse_heap_space;
    // 3200000 bytes of garbage must pass through the space already reserved, since the gate
    // refuses any more. Ten live links of 240 bytes in all leave nearly all of it to be reclaimed
    // each time.
    make_garbage(200000);
    EXPECT_EQ(length_of(list), 10);
    EXPECT_EQ(value_of(list), 9);
}

} // namespace
} // namespace meridor::testing
