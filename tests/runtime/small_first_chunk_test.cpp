// local_stack with a first chunk smaller than the later ones, as the run-time's setting allows:
// this binary sets it up before any test runs.

#include <gtest/gtest.h>

#include <array>

#include "runtime/local_stack.h"
#include "runtime/routine.h"
#include "tests/support/protocol_fixture.h"
#include "tests/support/recorder.h"

namespace meridor::testing {
namespace {

constexpr std::size_t first_chunk_entries = 3;
bool const small_first_chunk = initialize_local_stack(first_chunk_entries);

class SmallFirstChunk : public ProtocolTest { };

TEST_F(SmallFirstChunk, IsFilledExactlyAndReturnedToWithItsOwnEnd)
{
    ASSERT_TRUE(small_first_chunk);
    LocalChunk* const first = local_stack.first;
    ASSERT_EQ(first->capacity, first_chunk_entries);
    ASSERT_EQ(local_stack.top, first->entries());

    Recorder recorder;
    make(root(), m_clock, Plan {});

    // make's three slots fill the first chunk; every routine it calls takes its slot from the next,
    // whose top goes back to its start between them.
    for (Seen const& step : recorder.of(probe::Event::step)) {
        SCOPED_TRACE(step.name + " @" + std::to_string(step.step));
        if (step.name == "make") {
            EXPECT_EQ(step.local_chunk, first);
            EXPECT_EQ(step.local_top, first->entries() + first_chunk_entries);
        } else {
            ASSERT_NE(first->next, nullptr);
            EXPECT_EQ(step.local_chunk, first->next);
            std::size_t const below = step.name == "is_valid_time" ? 1 : 0; // set's slot, or the invariant's
            EXPECT_EQ(step.local_top, first->next->entries() + below + 1);
        }
        EXPECT_EQ(step.top_local, step.target);
    }
    EXPECT_EQ(recorder.steps_of("tick"), (std::vector<int> { 1, 2, 4, 5, 6 }));
    EXPECT_EQ(local_stack.current, first);
    EXPECT_EQ(local_stack.top, first->entries());
    EXPECT_EQ(local_stack.end, first->entries() + first_chunk_entries);
    EXPECT_EQ(chunks_after(first), 1u);
}

// A request larger than the first chunk is met by a fresh chunk of the later size.
TEST_F(SmallFirstChunk, MoreSlotsThanTheFirstChunkHoldsComeFromAFreshChunk)
{
    std::array<Reference, 7> locals {};
    LocalSlots<7> slots({ &locals[0], &locals[1], &locals[2], &locals[3], &locals[4], &locals[5], &locals[6] });
    EXPECT_EQ(local_stack.current, local_stack.first->next);
    EXPECT_EQ(local_stack.current->capacity, local_chunk_size);
    EXPECT_EQ(local_stack.top, local_stack.current->entries() + 7);
    EXPECT_EQ(local_stack.top[-1], &locals[6]);
    slots.release();
    EXPECT_EQ(local_stack.current, local_stack.first);
    EXPECT_EQ(local_stack.top, local_stack.first->entries());
}

} // namespace
} // namespace meridor::testing
