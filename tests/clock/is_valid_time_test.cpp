/*
 * Calls is_valid_time on every clock kind with pairs at, just past and far past the bounds 0 to 23
 * and 0 to 59, and compares the answers with a table. Each pair is tried on two start times, and
 * the time, the stacks and the recorded events must show a query without side effects.
 */
#include <tuple>

#include "tests/clock/clock_fixture.h"

namespace meridor::testing {
namespace {

struct Pair {
    char const* name;
    std::int32_t h;
    std::int32_t m;
    bool valid;
};

void PrintTo(Pair const& c, std::ostream* out) { *out << c.name; }

// In each false pair only one argument is out of range, so a missing bound turns exactly its own
// rows wrong.
Pair const pairs[] = {
    { "midnight", 0, 0, true },
    { "last_minute", 23, 59, true },
    { "half_past_twelve", 12, 30, true },
    { "hour_24", 24, 0, false },
    { "minute_60", 12, 60, false },
    { "hour_minus_1", -1, 0, false },
    { "minute_minus_1", 0, -1, false },
    { "hour_max", max32, 0, false },
    { "hour_min", min32, 0, false },
    { "minute_max", 0, max32, false },
    { "minute_min", 0, min32, false },
};

using IsValidTime = ClockTestWithParam<std::tuple<ClockKind, Pair>>;

// The answer depends on the arguments alone: a new clock and one at 12:31 give the same, and
// neither is changed. One frame of the declaring class, steps 1 and 2, nothing else.
TEST_P(IsValidTime, AnswersForTheArgumentsWhateverTheTarget)
{
    auto const& [kind, pair] = GetParam();
    for (TimeOfDay start : { TimeOfDay { 0, 0 }, TimeOfDay { 12, 31 } }) {
        ClockBlock clock(kind.type_word, start);
        StackSnapshot const before = StackSnapshot::now();
        Recorder recorder;

        EXPECT_EQ(kind.is_valid_time(clock.reference(), pair.h, pair.m), pair.valid);

        EXPECT_EQ(clock.time(), std::pair(start.hour, start.minute));
        EXPECT_EQ(StackSnapshot::now(), before);
        // The same lines are expected for true and false answers: an hour out of range does not
        // cut the steps short.
        EXPECT_EQ(protocol(recorder),
            (std::vector<std::string> { std::string("frame is_valid_time ") + kind.writer_class, "is_valid_time @1", "is_valid_time @2", "pop frame clear" }));
        EXPECT_EQ(recorder.of(probe::Event::frame_pushed).at(0).target, clock.reference());
    }
}

// Five kinds by eleven pairs give 55 tests.
INSTANTIATE_TEST_SUITE_P(Clock, IsValidTime, ::testing::Combine(::testing::ValuesIn(clock_kinds), ::testing::ValuesIn(pairs)),
    [](auto const& info) { return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name; });

} // namespace
} // namespace meridor::testing
