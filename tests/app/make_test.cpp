// make in-process, watched through the probes: its steps, its slots, the clocks it lays out and
// the calls it makes on them.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "app/meridor.h"
#include "app/system_types.h"
#include "clock/clock_types.h"
#include "clock/time_of_day.h"
#include "runtime/class_table.h"
#include "runtime/creation.h"
#include "runtime/heap.h"
#include "runtime/local_stack.h"
#include "runtime/record_stack.h"
#include "tests/support/recorder.h"
#include "tests/support/runtime_fixture.h"
#include "tests/support/stack_access.h"

namespace meridor::testing {
namespace {

// One routine call as it stood when its frame was pushed. The words and the time are copies,
// because the routine goes on to change the clock and a collection may move it.
struct Call {
    std::string routine;
    DynamicType origin;
    DynamicType target_type;
    std::uint32_t header_word; // the target's header and size word and time when the call began
    std::uint32_t size_word;
    TimeOfDay time;
};

struct SlotView {
    DynamicType type; // of the object in the slot at make's end; -1 for void
    TimeOfDay time;
};

// What a watcher saw during one run of make.
struct Watch {
    std::vector<Call> calls;
    std::array<SlotView, 7> slots_at_end {};
    bool slots_seen = false;
};

// The observer is a plain function and carries no state of its own, so run_make points this at its
// local Watch before it installs observe, which dereferences the pointer unchecked.
Watch* watch = nullptr;

void observe(probe::Observation const& seen)
{
    // The frame of make itself is left out, so the list holds what make sets going, nested calls
    // included. A frame without a target is skipped too, as there would be no header or time to
    // read.
    if (seen.event == probe::Event::frame_pushed && seen.target && std::string(seen.name) != "make") {
        Header const& header = *header_of(seen.target);
        watch->calls.push_back(
            { seen.name, seen.origin, dynamic_type_of(seen.target), header.type_word, header.size_word, time_of(seen.target) });
    }
    if (seen.event == probe::Event::step && std::string(seen.name) == "make" && seen.step == 13) {
        // Step 13 is the last, so the slots are still on the local stack. Each holds the address
        // of a Reference variable, hence the extra step through *start[i]. The subtraction needs
        // all seven to lie side by side in one chunk.
        Reference** start = local_stack.top - 7; // make's slots are the top seven, the target's last
        for (std::size_t i = 0; i < 7; ++i) {
            Reference object = *start[i];
            // Index 6 is the root, which has a header but no body, so no time is read from it.
            watch->slots_at_end[i] = { object ? dynamic_type_of(object) : -1, object && i < 6 ? time_of(object) : TimeOfDay {} };
        }
        watch->slots_seen = true;
    }
}

class Make : public RuntimeTest {
protected:
    void SetUp() override
    {
        // The table is swapped in after the base has set up and before the root is created, so
        // that the root is made under the program's own classes. TearDown undoes this in the
        // opposite order.
        RuntimeTest::SetUp();
        saved_table = class_table;
        class_table = &system_class_table();
        root = create_object(dynamic_type::meridor);
    }
    void TearDown() override
    {
        class_table = saved_table;
        RuntimeTest::TearDown();
    }

    Watch run_make()
    {
        Watch seen;
        // Both pointers are set only while make runs, so the root's creation in SetUp is not
        // recorded. They are cleared before the return because watch would otherwise point at a
        // local that is gone.
        watch = &seen;
        probe::observer = &observe;
        MERIDOR::make(root);
        probe::observer = nullptr;
        watch = nullptr;
        return seen;
    }

    ClassTable const* saved_table = nullptr;
    Reference root = nullptr;
};

TEST_F(Make, StepsRunOnceEachInOrderAndTheStacksComeBackAsTheyWere)
{
    StackSnapshot const before = StackSnapshot::now();
    Recorder recorder;
    MERIDOR::make(root);
    std::vector<int> expected;
    for (int step = 1; step <= 13; ++step)
        expected.push_back(step);
    // Comparing with the whole list 1 to 13 catches a step that is skipped, repeated or out of
    // order.
    EXPECT_EQ(recorder.steps_of("make"), expected);
    auto frames = recorder.of(probe::Event::frame_pushed);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.front().name, "make");
    EXPECT_EQ(frames.front().origin, dynamic_type::meridor);
    EXPECT_EQ(frames.front().target, root);
    EXPECT_EQ(StackSnapshot::now(), before);
}

TEST_F(Make, CallsTheWritingClassRoutinesOnEachClockInTurn)
{
    Watch seen = run_make();
    struct Expected {
        char const* routine;
        DynamicType origin;
        DynamicType target;
    };
    // Origin is the class that wrote the routine, target the type of the clock it runs on: 27 runs
    // the routines of 25, and 24 those of 22. Only types 25 and 24, the heap clocks, have an
    // is_valid_time before their first set.
    std::vector<Expected> const expected {
        { "is_valid_time", 25, 25 }, // the invariant after step 1
        { "set", 25, 25 }, { "is_valid_time", 25, 25 }, { "tick", 25, 25 },
        { "set", 25, 26 }, { "is_valid_time", 25, 26 }, { "tick", 25, 26 },
        { "set", 22, 23 }, { "is_valid_time", 22, 23 }, { "tick", 22, 23 },
        { "set", 25, 27 }, { "is_valid_time", 25, 27 }, { "tick", 25, 27 },
        { "is_valid_time", 22, 24 }, // the invariant after step 10
        { "set", 22, 24 }, { "is_valid_time", 22, 24 }, { "tick", 22, 24 },
    };
    ASSERT_EQ(seen.calls.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen.calls[i].routine, expected[i].routine);
        EXPECT_EQ(seen.calls[i].origin, expected[i].origin);
        EXPECT_EQ(seen.calls[i].target_type, expected[i].target);
    }
}

TEST_F(Make, ValueClocksAreLaidOutZeroFilledWithTheirHeaderWords)
{
    Watch seen = run_make();
    struct Expected {
        DynamicType type;
        std::uint32_t header_word;
    };
    // The low byte of each header word is the type number: 0x1A is 26, 0x17 is 23 and 0x1B is 27.
    // The part above it, 0x20000, is the same for all three.
    for (Expected e : { Expected { 26, 0x2001A }, Expected { 23, 0x20017 }, Expected { 27, 0x2001B } }) {
        SCOPED_TRACE(e.type);
        bool found = false;
        for (Call const& call : seen.calls)
            if (call.routine == "set" && call.target_type == e.type && !found) {
                // Only the first set on each type counts. Its frame is pushed before the routine
                // has written anything, so the clock must still read 0:00.
                found = true;
                EXPECT_EQ(call.header_word, e.header_word);
                EXPECT_EQ(call.size_word, 0u);
                EXPECT_EQ(call.time.hour, 0);
                EXPECT_EQ(call.time.minute, 0);
            }
        EXPECT_TRUE(found);
    }
}

TEST_F(Make, SlotsHoldItsVariablesAndEveryClockEndsAt1231)
{
    Watch seen = run_make();
    ASSERT_TRUE(seen.slots_seen);
    // reference_clock, new_clock (the last creation), value_clock, expanded_clock, exp_clock,
    // referenced_clock, the target.
    std::array<DynamicType, 7> const types { 25, 24, 26, 23, 27, 24, 6 };
    for (std::size_t i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen.slots_at_end[i].type, types[i]);
        if (i < 6) {
            EXPECT_EQ(seen.slots_at_end[i].time.hour, 12);
            EXPECT_EQ(seen.slots_at_end[i].time.minute, 31);
        }
    }
}

TEST_F(Make, ChecksTwoInvariantsOnlyOnTheNewHeapClocks)
{
    Recorder recorder;
    MERIDOR::make(root);
    auto runs = recorder.of(probe::Event::invariant_run);
    // An ASSERT, because runs[1] is indexed below and must exist.
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].name, "CLOCK");
    EXPECT_EQ(runs[0].origin, dynamic_type::clock);
    EXPECT_EQ(runs[1].name, "CLOCK_EXPANDED");
    EXPECT_EQ(runs[1].origin, dynamic_type::clock_expanded_value); // reached through the parent of 24
    for (auto const& run : runs)
        EXPECT_EQ(run.step, 1) << "where";
}

TEST_F(Make, HeapClocksSurviveCollectionsAtEveryAllocation)
{
    configure_heap(UINT64_MAX, true);
    Watch seen = run_make();
    // Stress is switched off before the first ASSERT, which could leave the test early and pass
    // the setting on to later tests.
    configure_heap(UINT64_MAX, false);
    ASSERT_TRUE(seen.slots_seen);
    // The CLOCK in slot 0 is created at step 1, so it must live through the collection that the
    // allocation at step 10 brings on, and its slot must still lead to it afterwards.
    EXPECT_EQ(seen.slots_at_end[0].type, dynamic_type::clock);
    EXPECT_EQ(seen.slots_at_end[5].type, dynamic_type::clock_referenced);
    EXPECT_EQ(seen.slots_at_end[0].time.minute, 31);
    EXPECT_EQ(seen.slots_at_end[5].time.minute, 31);
}

} // namespace
} // namespace meridor::testing
