// record_stack across its chunk edges: records keep their place and content, are found again
// from the top in order, and at most one spare chunk is held back.

#include <gtest/gtest.h>
#include <unistd.h>

#include <vector>

#include "runtime/record_stack.h"
#include "tests/support/allocation_refusal.h"
#include "tests/support/protocol_fixture.h"
#include "tests/support/recorder.h"
#include "tests/support/stack_access.h"
#include "tests/support/subprocess.h"

namespace meridor::testing {
namespace {

std::size_t index_of(RecordChunk const* chunk)
{
    std::size_t index = 0;
    for (RecordChunk const* c = record_stack.first; c != chunk; c = c->next)
        ++index;
    return index;
}

struct EdgeCase {
    char const* name;
    std::size_t past_the_room; // records pushed beyond the room left in the current chunk
    std::size_t chunks_deeper;
};
void PrintTo(EdgeCase const& c, std::ostream* out) { *out << c.name; }

class RecordEdge : public ProtocolTest, public ::testing::WithParamInterface<EdgeCase> { };

TEST_P(RecordEdge, RecordsKeepTheirPlaceAndComeBackInOrder)
{
    EdgeCase const& c = GetParam();
    Record* const start_top = record_stack.top;
    RecordChunk* const start_chunk = record_stack.current;
    std::size_t const start_depth = record_stack_depth();
    std::size_t const n = std::size_t(record_stack.end - record_stack.top) + c.past_the_room;

    std::vector<CallFrame*> frames;
    for (std::size_t i = 0; i < n; ++i) {
        CallFrame* frame = push_call_frame("pushed", DynamicType(i), nullptr, 0, 0, 0);
        frame->step = std::int32_t(i);
        frames.push_back(frame);
        ASSERT_LE(chunks_after(record_stack.current), 1u) << "after push " << i;
    }
    EXPECT_EQ(record_stack_depth(), start_depth + n);
    EXPECT_EQ(index_of(record_stack.current), index_of(start_chunk) + c.chunks_deeper);
    EXPECT_EQ(top_call_frame(), frames.back());

    // Nothing moved or was overwritten, and the walk from the top meets every record in order.
    std::size_t visited = 0;
    for_each_record_from_top([&](Record& record) {
        if (visited == n)
            return false;
        CallFrame* expected = frames[n - 1 - visited];
        EXPECT_EQ(&record.frame, expected) << "record " << visited << " from the top";
        EXPECT_EQ(expected->kind, RecordKind::call_frame);
        EXPECT_EQ(expected->step, std::int32_t(n - 1 - visited));
        EXPECT_EQ(expected->origin, DynamicType(n - 1 - visited));
        ++visited;
        return true;
    });
    EXPECT_EQ(visited, n);

    for (std::size_t i = n; i-- > 0;) {
        ASSERT_EQ(pop_record(record_stack), reinterpret_cast<Record*>(frames[i])) << "pop of record " << i;
        ASSERT_LE(chunks_after(record_stack.current), 1u) << "after the pop of record " << i;
    }
    EXPECT_EQ(record_stack.top, start_top);
    EXPECT_EQ(record_stack.current, start_chunk);
    EXPECT_EQ(record_stack_depth(), start_depth);
    if (c.chunks_deeper > 0) {
        EXPECT_EQ(chunks_after(record_stack.current), 1u) << "the spare chunk was not held back";
    }
}

INSTANTIATE_TEST_SUITE_P(RecordStack, RecordEdge,
    ::testing::Values(EdgeCase { "fills_the_chunk", 0, 0 }, EdgeCase { "one_past_the_chunk", 1, 1 },
        EdgeCase { "fills_the_next_chunk", record_chunk_size, 1 }, EdgeCase { "one_into_a_third_chunk", record_chunk_size + 1, 2 }),
    [](auto const& info) { return std::string(info.param.name); });

// The chunk held back is used again: going past the edge a second time takes no memory.
TEST_F(ProtocolTest, TheSpareRecordChunkIsUsedAgain)
{
    fill_records_to_room(0);
    CallFrame* first = push_call_frame("past the edge", 0, nullptr, 0, 0, 0);
    pop_record(record_stack);
    refuse_allocations(nullptr, 1);
    CallFrame* second = push_call_frame("past the edge", 0, nullptr, 0, 0, 0);
    stop_refusing();
    EXPECT_EQ(second, first);
    pop_record(record_stack);
}

// A routine's records falling on either side of a chunk edge: the call still returns with both
// stacks as they were.
class RoutineAtRecordEdge : public ProtocolTest, public ::testing::WithParamInterface<std::size_t> { };

TEST_P(RoutineAtRecordEdge, ReturnsWithRecordStackAsItWas)
{
    fill_records_to_room(GetParam());
    Record* const top = record_stack.top;
    RecordChunk* const chunk = record_stack.current;
    Recorder recorder;
    make(root(), m_clock, Plan {});
    EXPECT_EQ(record_stack.top, top);
    EXPECT_EQ(record_stack.current, chunk);
    EXPECT_LE(chunks_after(record_stack.current), 1u);
    EXPECT_EQ(recorder.steps_of("set"), (std::vector<int> { 1, 2, 3, 4, 5, 6 }));
    EXPECT_EQ(time_of(clock()).minute, 31);
}

// make's records reach four deep (make, set, its precondition, is_valid_time): each of them in
// turn is the one that opens the next chunk.
INSTANTIATE_TEST_SUITE_P(RecordStack, RoutineAtRecordEdge, ::testing::Range(std::size_t(0), std::size_t(6)));

using RecordStackDeathTest = ProtocolTest;

// A pop with no record left is a fault of the run-time's own: it must stop the run, not move the
// top below the first chunk, where the next push would write over the chunk's links.
TEST_F(RecordStackDeathTest, APopOfTheEmptyStackIsARunTimePanic)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    RunDirectory directory; // The panic's log goes there.
    EXPECT_EXIT(
        {
            ASSERT_EQ(::chdir(directory.working().c_str()), 0);
            while (top_record())
                pop_record(record_stack);
            pop_record(record_stack);
        },
        ::testing::ExitedWithCode(3), "pop of an empty record stack:.*Run-time panic\\..*Panic");
}

} // namespace
} // namespace meridor::testing
