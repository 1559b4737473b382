/*
 * Gives the clock tests a table of the five kinds of clock, a readable form of what the probes
 * recorded, and a fixture that runs each test under the program's class table. A test can take a
 * row of the table, run its routines under a Recorder and compare the text from protocol with the
 * lines it expects. When a call fails, the fixture also checks the two entries that end the
 * exception trace.
 */
#include "tests/clock/clock_fixture.h"

#include "app/system_types.h"
#include "clock/clock.h"
#include "clock/clock_exp.h"
#include "clock/clock_expanded.h"
#include "clock/clock_referenced.h"

namespace meridor::testing {

// The rows follow the order in which make works on its clocks. Value clocks have value_mark joined
// to their type number. The fourth entry is null only for reference_clock, matching the reports,
// which print no "(From ...)" for a CLOCK held by reference.
ClockKind const clock_kinds[5] = {
    { "reference_clock", 25, "CLOCK", nullptr, 25, "CLOCK", &CLOCK::is_valid_time, &CLOCK::set, &CLOCK::tick },
    { "value_clock", value_mark | 26, "CLOCK", "CLOCK", 25, "CLOCK", &CLOCK::is_valid_time, &CLOCK::set, &CLOCK::tick },
    { "expanded_clock", value_mark | 23, "CLOCK_EXPANDED", "CLOCK_EXPANDED", 22, "CLOCK_EXPANDED",
        &CLOCK_EXPANDED::is_valid_time, &CLOCK_EXPANDED::set, &CLOCK_EXPANDED::tick },
    { "exp_clock", value_mark | 27, "CLOCK_EXP", "CLOCK", 25, "CLOCK", &CLOCK_EXP::is_valid_time, &CLOCK_EXP::set, &CLOCK_EXP::tick },
    { "referenced_clock", 24, "CLOCK_REFERENCED", "CLOCK_EXPANDED", 22, "CLOCK_EXPANDED",
        &CLOCK_REFERENCED::is_valid_time, &CLOCK_REFERENCED::set, &CLOCK_REFERENCED::tick },
};

namespace {

std::string kind_text(int kind)
{
    switch (RecordKind(kind)) {
    case RecordKind::call_frame: return "frame";
    case RecordKind::precondition: return "precondition";
    case RecordKind::postcondition: return "postcondition";
    case RecordKind::class_invariant: return "invariant";
    }
    // A number that fits no case ends up here, so a test shows it, as in "kind 9", instead of
    // hiding it.
    return "kind " + std::to_string(kind);
}

std::string flag_text(unsigned flag)
{
    if (flag == contract_clear)
        return "clear";
    return flag == contract_set ? "set" : "flag " + std::to_string(flag);
}

} // namespace

// Keeps the recorded order, one line for each event, such as "set @4" or "invariant of CLOCK
// (25)". Events without a case, stack_change among them, are dropped, so they cannot upset a
// comparison.
std::vector<std::string> protocol(Recorder const& recorder)
{
    using probe::Event;
    std::vector<std::string> lines;
    for (Seen const& seen : recorder.seen()) {
        switch (seen.event) {
        case Event::frame_pushed:
            lines.push_back("frame " + seen.name + " " + class_name_of(seen.origin));
            break;
        case Event::step:
            lines.push_back(seen.name + " @" + std::to_string(seen.step));
            break;
        case Event::clause_pushed:
            lines.push_back(kind_text(seen.kind) + " " + seen.name);
            break;
        case Event::record_popped:
            lines.push_back("pop " + kind_text(seen.kind) + " " + flag_text(seen.flag));
            break;
        case Event::entry_values:
            lines.push_back("entry values " + seen.name + " @" + std::to_string(seen.step) + " " + flag_text(seen.flag));
            break;
        case Event::invariant_run:
            lines.push_back("invariant of " + seen.name + " (" + std::to_string(seen.origin) + ")");
            break;
        case Event::violation:
            lines.push_back("violation " + kind_text(seen.kind) + " " + seen.name + " " + flag_text(seen.flag));
            break;
        default:
            break;
        }
    }
    return lines;
}

void ClockTest::SetUp()
{
    // The table goes in before the base sets up and comes out after it has torn down, so the base
    // works under the program's classes throughout.
    m_saved_table = class_table;
    class_table = &system_class_table();
    RuntimeTest::SetUp();
}

void ClockTest::TearDown()
{
    RuntimeTest::TearDown();
    class_table = m_saved_table;
}

void ClockTest::expect_caller_entries(ExceptionTrace const& trace, std::size_t first)
{
    // Exactly two entries must follow the first ones: with first at 2 the count is 4, the caller
    // is entry 2 and the root entry 3. The ASSERT returns before either is read if the count is
    // wrong.
    ASSERT_EQ(trace.count, first + 2);
    TraceEntry const& caller = trace.entries[first];
    EXPECT_EQ(caller.code, ExceptionCode::routine_failure);
    EXPECT_STREQ(caller.routine, "caller");
    EXPECT_EQ(caller.step, caller_step);
    EXPECT_EQ(caller.tag, nullptr);
    EXPECT_EQ(caller.object, root());
    EXPECT_EQ(caller.object_type, 6);
    EXPECT_EQ(caller.origin, 6);
    EXPECT_EQ(caller.effect, Effect::fail);
    TraceEntry const& last = trace.entries[first + 1];
    EXPECT_EQ(last.code, ExceptionCode::routine_failure);
    EXPECT_STREQ(last.routine, "test's root");
    EXPECT_EQ(last.effect, Effect::exit);
    EXPECT_EQ(trace.omitted, 0u);
}

} // namespace meridor::testing
