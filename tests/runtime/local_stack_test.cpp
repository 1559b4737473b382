// local_stack at its chunk edges: a routine's slots taken in place or from extend_local_stack,
// the skipped rest of a chunk, the top put back in the previous chunk, the one spare chunk, and
// the panic for a request no chunk can hold.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "runtime/local_stack.h"
#include "runtime/probe.h"
#include "runtime/routine.h"
#include "tests/support/allocation_refusal.h"
#include "tests/support/protocol_fixture.h"
#include "tests/support/recorder.h"

namespace meridor::testing {
namespace {

struct SlotCase {
    char const* name;
    bool make;        // make takes 3 slots, set 1
    std::size_t room; // entries free in the current chunk at the call
    bool extends;
};
void PrintTo(SlotCase const& c, std::ostream* out) { *out << c.name; }

class LocalEdge : public ProtocolTest, public ::testing::WithParamInterface<SlotCase> { };

TEST_P(LocalEdge, SlotsComeFromTheChunkOrTheNextAndTheTopGoesBack)
{
    SlotCase const& c = GetParam();
    std::size_t const n = c.make ? 3 : 1;
    char const* const routine = c.make ? "make" : "set";
    fill_locals_to_room(c.room);
    Reference** const top = local_stack.top;
    Reference** const end = local_stack.end;
    LocalChunk* const chunk = local_stack.current;
    std::fill(top, end, nullptr); // What the skipped rest must not be left holding.

    Recorder recorder;
    if (c.make)
        make(root(), m_clock, Plan {});
    else
        set(clock(), 12, 30);

    for (Seen const& change : recorder.of(probe::Event::stack_change))
        EXPECT_GE(change.signal_hold_depth, 1) << change.name << " changes a stack without holding signals back";
    std::vector<Seen> steps;
    for (Seen const& s : recorder.of(probe::Event::step))
        if (s.name == routine)
            steps.push_back(s);
    ASSERT_FALSE(steps.empty());
    for (Seen const& s : steps) {
        if (c.extends) {
            EXPECT_EQ(s.local_chunk, chunk->next);
            EXPECT_EQ(s.local_top, chunk->next->entries() + n) << "the slots are not the first entries of the next chunk";
        } else {
            EXPECT_EQ(s.local_chunk, chunk);
            EXPECT_EQ(s.local_top, top + n);
        }
        EXPECT_EQ(s.top_local, s.target);
    }
    if (c.extends) {
        for (Reference** entry = top; entry != end; ++entry) {
            ASSERT_NE(*entry, nullptr) << "entry " << (entry - top) << " of the skipped rest was not filled";
            EXPECT_EQ(**entry, nullptr) << "entry " << (entry - top) << " of the skipped rest holds an object";
        }
    }
    EXPECT_EQ(local_stack.top, top);
    EXPECT_EQ(local_stack.end, end);
    EXPECT_EQ(local_stack.current, chunk);
    EXPECT_LE(chunks_after(local_stack.current), 1u);
}

INSTANTIATE_TEST_SUITE_P(LocalStack, LocalEdge,
    ::testing::Values(SlotCase { "one_slot_with_exactly_one_free", false, 1, false },
        SlotCase { "one_slot_with_none_free", false, 0, true },
        SlotCase { "three_slots_with_exactly_three_free", true, 3, false },
        SlotCase { "three_slots_with_two_free", true, 2, true },
        SlotCase { "three_slots_with_none_free", true, 0, true }),
    [](auto const& info) { return std::string(info.param.name); });

// Two chunks deep and back: every chunk but one spare after the current one is given back, and
// the spare serves the next extension without taking memory.
TEST_F(ProtocolTest, TwoChunksDeepAndBackHoldsOneSpareAndUsesItAgain)
{
    Reference outer_local = nullptr;
    fill_locals_to_room(0);
    LocalChunk* const first = local_stack.current;
    Reference** const top = local_stack.top;

    LocalSlots<1> outer({ &outer_local }); // Into the second chunk.
    LocalChunk* const second = local_stack.current;
    ASSERT_EQ(first->next, second);
    fill_locals_to_room(2);
    make(root(), m_clock, Plan {}); // Its three slots open a third chunk.
    EXPECT_EQ(local_stack.current, second);
    EXPECT_EQ(chunks_after(second), 1u);
    outer.release();
    EXPECT_EQ(local_stack.current, first);
    EXPECT_EQ(local_stack.top, top);
    EXPECT_EQ(first->next, second);
    EXPECT_EQ(chunks_after(first), 1u) << "the third chunk was not released";

    refuse_allocations(nullptr, 1);
    LocalSlots<1> again({ &outer_local });
    EXPECT_EQ(local_stack.current, second);
    EXPECT_EQ(local_stack.top, second->entries() + 1);
    again.release();
    EXPECT_EQ(local_stack.current, first);
    EXPECT_EQ(local_stack.top, top);
}

// A fresh chunk holds a thousand entries: a request for all of them is met.
TEST_F(ProtocolTest, AThousandEntriesFillAFreshChunk)
{
    fill_locals_to_room(999);
    Reference** const top = local_stack.top;
    LocalChunk* const chunk = local_stack.current;
    Reference** start = extend_local_stack(local_chunk_size);
    EXPECT_EQ(local_stack.current, chunk->next);
    EXPECT_EQ(start, chunk->next->entries());
    EXPECT_EQ(local_stack.top, local_stack.end);
    EXPECT_EQ(local_stack.end - start, std::ptrdiff_t(local_chunk_size));
    restore_local_stack(top);
    EXPECT_EQ(local_stack.current, chunk);
    EXPECT_EQ(local_stack.top, top);
}

using LocalStackDeathTest = ProtocolTest;

TEST_F(LocalStackDeathTest, MoreEntriesThanAFreshChunkHoldsIsThePanicOutOfLocals)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(extend_local_stack(local_chunk_size + 1), ::testing::ExitedWithCode(3), "");
}

} // namespace
} // namespace meridor::testing
