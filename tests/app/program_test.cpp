// The program from outside: its silence, its settings, its failure reports and exit statuses.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/report_text.h"
#include "tests/support/subprocess.h"

namespace meridor::testing {
namespace {

// Both paths come from the build as macros. The second program is the one that reads
// MERIDOR_FIXTURE, so the tests that spoil a clause or raise a signal must run that one.
std::string const program = MERIDOR_PROGRAM;
std::string const probed_program = MERIDOR_PROBED_PROGRAM;

// The expected reports below are built from this string during static initialisation, which runs
// from top to bottom within a file, so it has to stay above them.
std::string const header = report_head();

// Entries run from the failure outwards: the refused allocation, then make failing at its step,
// then the root's creation, whose effect is Exit where the others say Fail. Addresses differ from
// run to run, so they stand masked here and the text fits only output that has passed through
// mask_addresses.
std::string const no_memory_at_step_1 = header + R"(MERIDOR             make                   object allocation:
<XXXXXXXXXXXXXXXX>                         No more memory.               Fail
-------------------------------------------------------------------------------
MERIDOR             make @1
<XXXXXXXXXXXXXXXX>                         Routine failure.              Fail
-------------------------------------------------------------------------------
MERIDOR             root's creation
<XXXXXXXXXXXXXXXX>                         Routine failure.              Exit
-------------------------------------------------------------------------------
)";

// The same failure at the second heap clock, which make creates at step 10. Only the step in
// make's own entry differs from the report above.
std::string const no_memory_at_step_10 = header + R"(MERIDOR             make                   object allocation:
<XXXXXXXXXXXXXXXX>                         No more memory.               Fail
-------------------------------------------------------------------------------
MERIDOR             make @10
<XXXXXXXXXXXXXXXX>                         Routine failure.              Fail
-------------------------------------------------------------------------------
MERIDOR             root's creation
<XXXXXXXXXXXXXXXX>                         Routine failure.              Exit
-------------------------------------------------------------------------------
)";

// With no root object there is neither a class nor an address to print, so those columns stay
// blank and the class appears as "(From MERIDOR)". There is no entry for make, which never
// started.
std::string const no_memory_for_the_root = header + R"(                    root's creation        object allocation:
                    (From MERIDOR)         No more memory.               Fail
-------------------------------------------------------------------------------
                    root's creation
                    (From MERIDOR)         Routine failure.              Exit
-------------------------------------------------------------------------------
)";

// The target is a CLOCK_REFERENCED but set was written in CLOCK_EXPANDED, so both entries for set
// name the two classes. The violated clause and the failure of the routine that holds it are
// separate entries.
std::string const spoilt_set_on_referenced_clock = header + R"(CLOCK_REFERENCED    set @4                 new_hour_accepted:
<XXXXXXXXXXXXXXXX>  (From CLOCK_EXPANDED)  Postcondition violated.       Fail
-------------------------------------------------------------------------------
CLOCK_REFERENCED    set @4
<XXXXXXXXXXXXXXXX>  (From CLOCK_EXPANDED)  Routine failure.              Fail
-------------------------------------------------------------------------------
MERIDOR             make @11
<XXXXXXXXXXXXXXXX>                         Routine failure.              Fail
-------------------------------------------------------------------------------
MERIDOR             root's creation
<XXXXXXXXXXXXXXXX>                         Routine failure.              Exit
-------------------------------------------------------------------------------
)";

// Turns each pair into one "NAME=value" string. The program path is left for the caller to fill
// in.
Launch with_environment(std::vector<std::pair<std::string, std::string>> const& variables)
{
    Launch launch;
    for (auto const& [name, value] : variables)
        launch.environment.push_back(name + "=" + value);
    return launch;
}

Launch with_arguments(std::vector<std::string> arguments)
{
    Launch launch;
    launch.arguments = std::move(arguments);
    return launch;
}

// What is left of a run once its directory object is gone. log_exists is kept apart from the text,
// because an empty log and no log at all would both read as an empty string.
struct ProgramRun {
    Outcome result;
    std::string log;
    bool log_exists;
};

// The launch is taken by value, so the path and name can be filled in without touching the
// caller's copy. A directory of its own for each run means the log can hold only what that run
// wrote.
ProgramRun run_in_fresh_directory(std::string const& path, Launch launch)
{
    RunDirectory directory;
    launch.program = path;
    launch.name = "meridor"; // The fixture reports under the program's own name.
    ProgramRun run;
    run.result = directory.run(launch);
    run.log_exists = directory.log_exists();
    run.log = directory.log();
    return run;
}

// A failed run: status 1, nothing on standard output, the same report in both places.
void expect_report(ProgramRun const& run, std::string const& expected)
{
    EXPECT_EQ(run.result.status, 1);
    EXPECT_EQ(run.result.output_text, "");
    // Only the comparison with the fixed text is masked. The log is compared raw, because both
    // texts come from the same run and must agree down to the addresses.
    EXPECT_EQ(mask_addresses(run.result.error_text), expected);
    EXPECT_EQ(run.log, run.result.error_text) << "the log must hold the same bytes as standard error";
}

TEST(Program, NormalRunIsSilentLeavesNoLogAndExitsZero)
{
    ProgramRun run = run_in_fresh_directory(program, {});
    EXPECT_EQ(run.result.status, 0);
    EXPECT_EQ(run.result.output_text, "");
    EXPECT_EQ(run.result.error_text, "");
    EXPECT_FALSE(run.log_exists);
}

TEST(Program, IgnoresItsCommandLine)
{
    // Neither an option nor a malformed time may change the outcome: still status 0 and nothing on
    // standard error.
    ProgramRun run = run_in_fresh_directory(program, with_arguments({ "--help", "12:60" }));
    EXPECT_EQ(run.result.status, 0);
    EXPECT_EQ(run.result.error_text, "");
}

// Both values are text because they go into the environment exactly as written.
struct RunSettings {
    char const* locals_chunk;
    char const* stress;
};

class ProgramUnderSettings : public ::testing::TestWithParam<RunSettings> { };

// Every first-chunk size makes some routine's slots straddle a chunk edge; stress moves every
// clock at every allocation. Each is still a normal run.
TEST_P(ProgramUnderSettings, StillRunsNormally)
{
    ProgramRun run = run_in_fresh_directory(program,
        with_environment({ { "MERIDOR_LOCALS_CHUNK", GetParam().locals_chunk }, { "MERIDOR_GC_STRESS", GetParam().stress } }));
    EXPECT_EQ(run.result.status, 0) << run.result.error_text;
    EXPECT_EQ(run.result.error_text, "");
    EXPECT_FALSE(run.log_exists);
}

// Sizes 1 to 9 lie on both sides of the seven slots make uses, so its slots are split at different
// places, while 1000 leaves ample room. Stress is repeated at 1, 7, 8 and 1000. A case is named
// after its values, such as chunk_7_stress_1.
INSTANTIATE_TEST_SUITE_P(LocalsChunkAndStress, ProgramUnderSettings,
    ::testing::Values(RunSettings { "1", "0" }, RunSettings { "2", "0" }, RunSettings { "3", "0" }, RunSettings { "4", "0" },
        RunSettings { "5", "0" }, RunSettings { "6", "0" }, RunSettings { "7", "0" }, RunSettings { "8", "0" },
        RunSettings { "9", "0" }, RunSettings { "1000", "0" }, RunSettings { "1", "1" }, RunSettings { "7", "1" },
        RunSettings { "8", "1" }, RunSettings { "1000", "1" }),
    [](auto const& info) { return std::string("chunk_") + info.param.locals_chunk + "_stress_" + info.param.stress; });

// The report is held by address, so it must point at one of the strings above, which last as long
// as the program.
struct HeapLimitCase {
    char const* limit;
    std::string const* report; // nullptr: a normal run
};

class ProgramUnderHeapLimit : public ::testing::TestWithParam<HeapLimitCase> { };

// The root takes 8 bytes (a header, no body), each clock 16; the first clock is still live when
// the second is created.
TEST_P(ProgramUnderHeapLimit, FailsAtTheAllocationThatPassesIt)
{
    // Both stress settings must give the same result: the objects counted against the limit are
    // still in use, so collecting more often cannot make room.
    for (char const* stress : { "0", "1" }) {
        ProgramRun run = run_in_fresh_directory(program,
            with_environment({ { "MERIDOR_HEAP_LIMIT", GetParam().limit }, { "MERIDOR_GC_STRESS", stress } }));
        if (GetParam().report) {
            expect_report(run, *GetParam().report);
        } else {
            EXPECT_EQ(run.result.status, 0) << run.result.error_text;
            EXPECT_FALSE(run.log_exists);
        }
    }
}

// Each limit sits at an edge. The root needs 8, so 0 and 7 refuse it. The first clock brings the
// total to 8 + 16 = 24, so 8 and 23 fail at step 1. The second brings it to 40, so 24 and 39 fail
// at step 10 and 40 is the smallest limit that passes.
INSTANTIATE_TEST_SUITE_P(Limits, ProgramUnderHeapLimit,
    ::testing::Values(HeapLimitCase { "0", &no_memory_for_the_root }, HeapLimitCase { "7", &no_memory_for_the_root },
        HeapLimitCase { "8", &no_memory_at_step_1 }, HeapLimitCase { "23", &no_memory_at_step_1 },
        HeapLimitCase { "24", &no_memory_at_step_10 }, HeapLimitCase { "39", &no_memory_at_step_10 },
        HeapLimitCase { "40", nullptr }),
    [](auto const& info) { return std::string("limit_") + info.param.limit; });

TEST(Program, AppendsToTheLogAndKeepsWhatItHeld)
{
    // Both runs share this directory, unlike the runs of run_in_fresh_directory, so that the
    // second finds the log of the first.
    RunDirectory directory;
    std::string const earlier = "an earlier line\n";
    write_file(directory.log_path(), earlier);
    Launch launch = with_environment({ { "MERIDOR_HEAP_LIMIT", "8" } });
    launch.program = program;
    Outcome first = directory.run(launch);
    Outcome second = directory.run(launch);
    EXPECT_EQ(first.status, 1);
    EXPECT_EQ(second.status, 1);
    // Exact equality shows that nothing was truncated, reordered or added between the reports. The
    // addresses need no masking, as each part is compared with the standard error of its own run.
    EXPECT_EQ(directory.log(), earlier + first.error_text + second.error_text);
}

struct BadSetting {
    char const* name;
    char const* value;
};

class ProgramWithBadSetting : public ::testing::TestWithParam<BadSetting> { };

// The line must name the setting at fault, and no log may appear, so a bad setting is not reported
// the way a failure inside the program is.
TEST_P(ProgramWithBadSetting, StopsBeforeAnythingElseWithOneLine)
{
    ProgramRun run = run_in_fresh_directory(program, with_environment({ { GetParam().name, GetParam().value } }));
    EXPECT_EQ(run.result.status, 1);
    EXPECT_EQ(run.result.output_text, "");
    EXPECT_NE(run.result.error_text.find(GetParam().name), std::string::npos) << run.result.error_text;
    // This check has to come before the next one. On empty text, find gives npos and size() - 1
    // wraps round to the same value, so the one-line check would pass.
    ASSERT_FALSE(run.result.error_text.empty());
    // The first newline must also be the last character, which allows exactly one line, properly
    // ended.
    EXPECT_EQ(run.result.error_text.find('\n'), run.result.error_text.size() - 1) << "one line: " << run.result.error_text;
    EXPECT_FALSE(run.log_exists);
}

// The values cover a unit suffix, a sign, a number one past the largest 64-bit value, a zero
// chunk, a leading space, switches other than 0 and 1, and an empty string. The index is part of
// the test name because the same setting occurs several times.
INSTANTIATE_TEST_SUITE_P(Settings, ProgramWithBadSetting,
    ::testing::Values(BadSetting { "MERIDOR_HEAP_LIMIT", "12k" }, BadSetting { "MERIDOR_HEAP_LIMIT", "-1" },
        BadSetting { "MERIDOR_HEAP_LIMIT", "18446744073709551616" }, BadSetting { "MERIDOR_LOCALS_CHUNK", "0" },
        BadSetting { "MERIDOR_LOCALS_CHUNK", " 7" }, BadSetting { "MERIDOR_GC_STRESS", "yes" },
        BadSetting { "MERIDOR_GC_STRESS", "2" }, BadSetting { "MERIDOR_TIMEOUT", "" }),
    [](auto const& info) { return std::string(info.param.name) + "_" + std::to_string(info.index); });

// A clause made false inside a call from make: the entries name the target's class and, but
// for a CLOCK held by reference, the writing class; make's entries never carry "(From ...)".
struct SpoiltClause {
    // Has the form spoil:<routine>:<step>:<make step>. The last number must agree with the step in
    // make_line.
    char const* policy;
    char const* first_line;  // the clause's entry, line 1
    char const* second_line; // and line 2, address masked
    char const* make_line;
};

class ProgramWithSpoiltClause : public ::testing::TestWithParam<SpoiltClause> { };

TEST_P(ProgramWithSpoiltClause, ReportsTheClauseTheRoutineAndMake)
{
    ProgramRun run = run_in_fresh_directory(probed_program, with_environment({ { "MERIDOR_FIXTURE", GetParam().policy } }));
    EXPECT_EQ(run.result.status, 1);
    std::string report = mask_addresses(run.result.error_text);
    std::string const entry = std::string(GetParam().first_line) + "\n" + GetParam().second_line + "\n";
    // Position 0 means the report opens with the header and this entry. The entry for make is
    // searched for anywhere, since the entries of the failed routine come between.
    EXPECT_EQ(report.find(header + entry), 0u) << report;
    EXPECT_NE(report.find(std::string(GetParam().make_line) + "\n<XXXXXXXXXXXXXXXX>                         Routine failure.              Fail\n"),
        std::string::npos)
        << report;
    EXPECT_EQ(run.log, run.result.error_text);
}

// Spoiling step 4 of set bumps the hour and so breaks new_hour_accepted; the other policies bump
// the minute. The five cases take one clock of each kind. The test name uses the digits after the
// last colon, so "spoil:set:4:2" becomes make_step_2.
INSTANTIATE_TEST_SUITE_P(EachKindOfClock, ProgramWithSpoiltClause,
    ::testing::Values(
        SpoiltClause { "spoil:set:4:2", "CLOCK               set @4                 new_hour_accepted:",
            "<XXXXXXXXXXXXXXXX>                         Postcondition violated.       Fail", "MERIDOR             make @2" },
        SpoiltClause { "spoil:tick:4:5", "CLOCK               tick @4                next_minute_set:",
            "<XXXXXXXXXXXXXXXX>  (From CLOCK)           Postcondition violated.       Fail", "MERIDOR             make @5" },
        SpoiltClause { "spoil:set:5:6", "CLOCK_EXPANDED      set @5                 new_minute_accepted:",
            "<XXXXXXXXXXXXXXXX>  (From CLOCK_EXPANDED)  Postcondition violated.       Fail", "MERIDOR             make @6" },
        SpoiltClause { "spoil:tick:4:9", "CLOCK_EXP           tick @4                next_minute_set:",
            "<XXXXXXXXXXXXXXXX>  (From CLOCK)           Postcondition violated.       Fail", "MERIDOR             make @9" },
        SpoiltClause { "spoil:tick:4:12", "CLOCK_REFERENCED    tick @4                next_minute_set:",
            "<XXXXXXXXXXXXXXXX>  (From CLOCK_EXPANDED)  Postcondition violated.       Fail", "MERIDOR             make @12" }),
    [](auto const& info) { return std::string("make_step_") + std::to_string(std::atoi(std::strrchr(info.param.policy, ':') + 1)); });

// The cases above check only parts of the report. This one compares every line, for a routine
// called on a class that inherits it.
TEST(Program, SpoiltPostconditionReportIsWhole)
{
    ProgramRun run = run_in_fresh_directory(probed_program, with_environment({ { "MERIDOR_FIXTURE", "spoil:set:4:11" } }));
    expect_report(run, spoilt_set_on_referenced_clock);
}

struct SignalCase {
    char const* policy;
    char const* locals_chunk;
    int status;
    char const* first_entry; // the start of the report's first entry; nullptr: no report at all
};

class ProgramUnderSignal : public ::testing::TestWithParam<SignalCase> { };

TEST_P(ProgramUnderSignal, EndsWithItsStatus)
{
    Launch options = with_environment({ { "MERIDOR_FIXTURE", GetParam().policy }, { "MERIDOR_LOCALS_CHUNK", GetParam().locals_chunk } });
    ProgramRun run = run_in_fresh_directory(probed_program, options);
    // The signal must be caught and turned into an exit status. A process killed by it would show
    // the signal's number here instead of 0.
    EXPECT_EQ(run.result.signal, 0) << "died by its signal";
    EXPECT_EQ(run.result.status, GetParam().status) << run.result.error_text;
    if (GetParam().first_entry) {
        EXPECT_EQ(mask_addresses(run.result.error_text).find(header + GetParam().first_entry), 0u) << run.result.error_text;
        EXPECT_EQ(run.log, run.result.error_text);
    }
}

// A final 0 in a policy matches whatever step make is at, and the third case also needs a chunk
// size of 1 to force the extension. An entry without "@" belongs to a routine that has not reached
// its first step. Names take six characters after the first colon, so SIGTERM gives 1_SIGTER.
INSTANTIATE_TEST_SUITE_P(Signals, ProgramUnderSignal,
    ::testing::Values(
        // Inside make, between two steps.
        SignalCase { "signal:SIGINT:step:make:3", "1000", 1,
            "MERIDOR             make                   SIGINT:\n"
            "<XXXXXXXXXXXXXXXX>                         Operating system signal.      Fail\n"
            "-------------------------------------------------------------------------------\n"
            "MERIDOR             make @3\n" },
        // Inside a push of a frame: held back until the frame is whole, so it is reported.
        SignalCase { "signal:SIGTERM:stack_change:push_call_frame:2", "1000", 1,
            "CLOCK               set                    SIGTERM:\n"
            "<XXXXXXXXXXXXXXXX>                         Operating system signal.      Fail\n"
            "-------------------------------------------------------------------------------\n"
            "CLOCK               set\n" },
        // Inside the extension of the local stack for make's slots, before its frame is pushed:
        // held back until the new chunk is whole, then reported in the name of the root's creation.
        SignalCase { "signal:SIGHUP:stack_change:extend_local_stack:0", "1", 1,
            "MERIDOR             root's creation        SIGHUP:\n"
            "<XXXXXXXXXXXXXXXX>                         Operating system signal.      Fail\n"
            "-------------------------------------------------------------------------------\n"
            "MERIDOR             root's creation\n" }),
    [](auto const& info) { return std::to_string(info.index) + "_" + std::string(std::strchr(info.param.policy, ':') + 1, 6); });

// The heap limit of 8 starts a report, and the policy raises SIGINT from within the writing of it.
// Status 2 instead of 1 marks this ending, and the signal must not add a second report to standard
// error.
TEST(Program, SignalInsideTheReportWriterEndsWithStatusTwoAndOneReport)
{
    ProgramRun run = run_in_fresh_directory(probed_program,
        with_environment({ { "MERIDOR_HEAP_LIMIT", "8" }, { "MERIDOR_FIXTURE", "signal:SIGINT:report_written:stderr:0" } }));
    EXPECT_EQ(run.result.signal, 0);
    EXPECT_EQ(run.result.status, 2);
    EXPECT_EQ(mask_addresses(run.result.error_text), no_memory_at_step_1) << "exactly one report";
}

} // namespace
} // namespace meridor::testing
