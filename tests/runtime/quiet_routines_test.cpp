// The clock's routines leave out the slots, clause records and flag changes that nobody can see;
// they must still open a chunk, and so run short of memory, exactly where the written-out protocol
// does: with a chunk that has room for one record or slot fewer than the whole call takes.

#include <gtest/gtest.h>

#include <string>

#include "clock/clock.h"
#include "runtime/exceptions.h"
#include "tests/support/allocation_refusal.h"
#include "tests/support/protocol_fixture.h"

namespace meridor::testing {
namespace {

enum class Edge { record_chunk, local_chunk };
enum class Call { set_12_30, tick };

struct EdgeCase {
    char const* name;
    Call call;
    Edge edge;
    std::size_t room;        // free records or slots in the current chunk at the call
    bool passes;             // without a new chunk; else it fails with:
    ExceptionCode code;
    char const* failed_in;   // the routine in whose name the failure is reported
    char const* tag;
    char const* then;        // the next entry's routine: the failed routine's own, or the root's
    std::int32_t then_step;
};

void PrintTo(EdgeCase const& c, std::ostream* out) { *out << c.name; }

class QuietEdges : public ProtocolTest, public ::testing::WithParamInterface<EdgeCase> { };

TEST_P(QuietEdges, OpenChunksWhereTheWrittenOutProtocolDoes)
{
    EdgeCase const& c = GetParam();
    if (c.edge == Edge::record_chunk)
        fill_records_to_room(c.room, true);
    else
        fill_locals_to_room(c.room, true);
    Record* const record_top = record_stack.top;
    Reference** const local_top = local_stack.top;
    refuse_allocations(c.edge == Edge::record_chunk ? "record chunk" : "local chunk", 1);
    Reference const target = clock();
    auto call = [&] {
        if (c.call == Call::set_12_30)
            CLOCK::set(target, 12, 30);
        else
            CLOCK::tick(target);
    };

    if (c.passes) {
        call();
        EXPECT_EQ(record_stack.top, record_top);
        EXPECT_EQ(local_stack.top, local_top);
        return;
    }
    ExceptionTrace const trace = unwound_by(call);
    ASSERT_GE(trace.count, 2u);
    EXPECT_EQ(trace.entries[0].code, c.code);
    EXPECT_STREQ(trace.entries[0].routine, c.failed_in);
    EXPECT_STREQ(trace.entries[0].tag, c.tag);
    EXPECT_STREQ(trace.entries[1].routine, c.then);
    EXPECT_EQ(trace.entries[1].code, ExceptionCode::routine_failure);
    EXPECT_EQ(trace.entries[1].step, c.then_step);
    EXPECT_TRUE(trace.out_of_memory);
}

// set takes three places of record_stack (its frame, its precondition's record, is_valid_time's
// frame) and two slots (its own and is_valid_time's); tick two places (its frame and a
// postcondition's record) and one slot.
INSTANTIATE_TEST_SUITE_P(Clock, QuietEdges,
    ::testing::Values(
        EdgeCase { "set_no_room_for_its_frame", Call::set_12_30, Edge::record_chunk, 0, false, ExceptionCode::out_of_memory, "test's root", "call frame", "test's root", 0 },
        EdgeCase { "set_no_room_for_its_clause", Call::set_12_30, Edge::record_chunk, 1, false, ExceptionCode::no_more_memory, "set", "clause record", "set", 1 },
        EdgeCase { "set_no_room_for_the_frame_inside_its_clause", Call::set_12_30, Edge::record_chunk, 2, false, ExceptionCode::out_of_memory, "set",
            "call frame", "set", 1 },
        EdgeCase { "set_room_for_all", Call::set_12_30, Edge::record_chunk, 3, true, ExceptionCode::routine_failure, nullptr, nullptr, nullptr, 0 },
        EdgeCase { "set_no_slot", Call::set_12_30, Edge::local_chunk, 0, false, ExceptionCode::out_of_memory, "test's root", "local stack", "test's root", 0 },
        EdgeCase { "set_no_slot_inside_its_clause", Call::set_12_30, Edge::local_chunk, 1, false, ExceptionCode::out_of_memory, "set", "local stack", "set", 1 },
        EdgeCase { "set_slots_for_all", Call::set_12_30, Edge::local_chunk, 2, true, ExceptionCode::routine_failure, nullptr, nullptr, nullptr, 0 },
        EdgeCase { "tick_no_room_for_its_frame", Call::tick, Edge::record_chunk, 0, false, ExceptionCode::out_of_memory, "test's root", "call frame", "test's root", 0 },
        EdgeCase { "tick_no_room_for_its_clause", Call::tick, Edge::record_chunk, 1, false, ExceptionCode::no_more_memory, "tick", "clause record",
            "tick", 4 },
        EdgeCase { "tick_room_for_all", Call::tick, Edge::record_chunk, 2, true, ExceptionCode::routine_failure, nullptr, nullptr, nullptr, 0 },
        EdgeCase { "tick_no_slot", Call::tick, Edge::local_chunk, 0, false, ExceptionCode::out_of_memory, "test's root", "local stack", "test's root", 0 },
        EdgeCase { "tick_slot_for_all", Call::tick, Edge::local_chunk, 1, true, ExceptionCode::routine_failure, nullptr, nullptr, nullptr, 0 }),
    [](auto const& info) { return std::string(info.param.name); });

} // namespace
} // namespace meridor::testing
