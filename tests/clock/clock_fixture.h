#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "clock/time_of_day.h"
#include "runtime/class_table.h"
#include "runtime/local_stack.h"
#include "runtime/object.h"
#include "runtime/record_stack.h"
#include "runtime/routine.h"
#include "tests/support/recorder.h"
#include "tests/support/runtime_fixture.h"
#include "tests/support/stack_access.h"

namespace meridor::testing {

inline constexpr std::int32_t max32 = std::numeric_limits<std::int32_t>::max();
inline constexpr std::int32_t min32 = std::numeric_limits<std::int32_t>::min();

// One kind of target as a holder declares it: its header word, what the report's class column
// and "(From ...)" part show for it, and the routines that its declared class calls.
struct ClockKind {
    char const* name;
    std::uint32_t type_word;
    char const* class_column;
    char const* from; // nullptr: the report shows no "(From ...)" part
    DynamicType writer;
    char const* writer_class;
    bool (*is_valid_time)(Reference, std::int32_t, std::int32_t);
    void (*set)(Reference, std::int32_t, std::int32_t);
    void (*tick)(Reference);
};

// reference_clock, value_clock, expanded_clock, exp_clock, referenced_clock.
extern ClockKind const clock_kinds[5];

inline void PrintTo(ClockKind const& kind, std::ostream* out) { *out << kind.name; }

// A clock laid out in the test's frame, as a holder lays out a value. Heap kinds get the same
// block with their own header word: the routines never read the header, the walk and the
// trace do.
class ClockBlock {
public:
    explicit ClockBlock(std::uint32_t type_word, TimeOfDay time = { 0, 0 })
    {
        m_block.header.type_word = type_word;
        time_of(reference()) = time;
    }
    ClockBlock(ClockBlock const&) = delete;
    ClockBlock& operator=(ClockBlock const&) = delete;

    Reference reference() { return m_block.reference(); }
    std::pair<std::int32_t, std::int32_t> time() { return { time_of(reference()).hour, time_of(reference()).minute }; }
    Header const& header() const { return m_block.header; }

private:
    ValueBlock<8> m_block {};
};

// The protocol events a recorder saw, one line each: frames with their writing class, steps,
// clause records, pops with the flag at the pop, entry values, invariant runs, violations.
std::vector<std::string> protocol(Recorder const& recorder);

// The step that the caller's frame stands at while it makes its one call.
inline constexpr std::int32_t caller_step = 4;

// Runs clock tests with the system's class table and a root object (MERIDOR, 6) for callers.
class ClockTest : public RuntimeTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A routine of the root class, as make is, which makes one call on the clock: the entry
    // that a failure's trace gives after the clause's.
    template <typename Call>
    void from_caller(Reference clock, Call&& call)
    {
        Reference current = root();
        Routine routine("caller", 6, &clock, &current);
        routine.step(caller_step);
        call(clock);
        routine.end(caller_step + 1);
    }

    // The entries that follow from entry `first` on: the caller's "Routine failure.", then the
    // test's root, and nothing more.
    void expect_caller_entries(ExceptionTrace const& trace, std::size_t first);

    Reference root() { return m_root.reference(); }

private:
    ClassTable const* m_saved_table = nullptr;
    ClockBlock m_root { 6 };
};

template <typename Param>
class ClockTestWithParam : public ClockTest, public ::testing::WithParamInterface<Param> {
};

} // namespace meridor::testing
