// The allocation sweep: the probed program run again and again, the run-time's allocations
// refused from the 1st of a run on, then from the 2nd, the 3rd and so on, of one kind or of all
// kinds counted together, until make returns normally. Each refusal must end the run with
// exactly one whole report, the same in the log, status 1 and both stacks whole (the probed
// program checks them as the report goes out); the sanitizer build runs the same sweep.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/report_text.h"
#include "tests/support/subprocess.h"

namespace meridor::testing {
namespace {

std::string const masked = "<XXXXXXXXXXXXXXXX>";

// The first entry: an exception of the run-time in the name of the top frame, without a step;
// before the root exists, that frame has no object and names its class through "(From ...)".
EntryText no_memory(std::string const& object_class, std::string const& routine, std::string const& tag, std::string const& nature)
{
    bool const before_the_root = object_class.empty();
    return { object_class, routine, tag + ":", before_the_root ? "" : masked, before_the_root ? "(From MERIDOR)" : "", nature, "Fail" };
}
EntryText failure_of(std::string const& object_class, std::string const& routine_at) { return { object_class, routine_at, "", masked, "", "Routine failure.", "Fail" }; }
EntryText const root_exit { "MERIDOR", "root's creation", "", masked, "", "Routine failure.", "Exit" };

std::string report_of(bool out_of_memory, std::vector<EntryText> const& entries)
{
    std::string report = report_head("meridor", out_of_memory);
    for (EntryText const& entry : entries)
        report += entry.text();
    return report;
}

// Every way in which a refusal ends a run of make. An object refused is "No more memory." and
// leaves the header as it is; a stack or the visited table run short mark the header too.
std::string const no_first_local_chunk
    = report_of(false, { { "", "", "no memory for the local stack:", "", "", "Fatal run-time error.", "Fatal" } });
std::string const no_room_for_the_root = report_of(false,
    { no_memory("", "root's creation", "object allocation", "No more memory."),
        { "", "root's creation", "", "", "(From MERIDOR)", "Routine failure.", "Exit" } });
std::string const no_locals_for_make = report_of(true, { no_memory("MERIDOR", "root's creation", "local stack", "Out of memory."), root_exit });
std::string const no_frame_for_make = report_of(true, { no_memory("MERIDOR", "root's creation", "call frame", "Out of memory."), root_exit });
std::string const no_visited_table
    = report_of(true, { no_memory("MERIDOR", "make", "visited table", "Out of memory."), failure_of("MERIDOR", "make @1"), root_exit });
// The first invariant check, at make's step 1: its slot, its clause's record, the frame of the
// is_valid_time that its clause calls.
std::string const no_locals_for_the_invariant
    = report_of(true, { no_memory("MERIDOR", "make", "local stack", "Out of memory."), failure_of("MERIDOR", "make @1"), root_exit });
std::string const no_record_for_the_invariant
    = report_of(true, { no_memory("MERIDOR", "make", "clause record", "No more memory."), failure_of("MERIDOR", "make @1"), root_exit });
std::string const no_frame_inside_the_invariant
    = report_of(true, { no_memory("MERIDOR", "make", "call frame", "Out of memory."), failure_of("MERIDOR", "make @1"), root_exit });
// set at make's step 2, whose precondition calls is_valid_time.
std::string const no_frame_inside_the_precondition = report_of(true,
    { no_memory("CLOCK", "set", "call frame", "Out of memory."), failure_of("CLOCK", "set @1"), failure_of("MERIDOR", "make @2"), root_exit });

// The surroundings of a sweep's runs: the run-time's settings that differ from their defaults,
// and how many places record_stack's first chunk has free when the run starts (0: all of them).
struct Surroundings {
    char const* name;
    std::vector<std::string> settings;
    int free_records = 0;
};

// Every setting, so that none comes from the test's own environment (the suite itself runs
// with the stress collector on, too).
std::vector<std::string> settings_of(Surroundings const& surroundings)
{
    std::vector<std::string> settings;
    for (std::string const defaults : { "MERIDOR_GC_STRESS=0", "MERIDOR_LOCALS_CHUNK=1000", "MERIDOR_HEAP_LIMIT=18446744073709551615" }) {
        std::string const name = defaults.substr(0, defaults.find('=') + 1);
        bool given = false;
        for (std::string const& setting : surroundings.settings)
            given = given || setting.compare(0, name.size(), name) == 0;
        if (!given)
            settings.push_back(defaults);
    }
    settings.insert(settings.end(), surroundings.settings.begin(), surroundings.settings.end());
    return settings;
}

Surroundings const plain { "plain", {} };
Surroundings const one_local { "first_local_chunk_1", { "MERIDOR_LOCALS_CHUNK=1" } };
Surroundings const seven_locals { "first_local_chunk_7", { "MERIDOR_LOCALS_CHUNK=7" } }; // make's slots, exactly
Surroundings const stress { "stress", { "MERIDOR_GC_STRESS=1" } };
Surroundings const stress_one_local { "stress_first_local_chunk_1", { "MERIDOR_GC_STRESS=1", "MERIDOR_LOCALS_CHUNK=1" } };
Surroundings const records_1 { "1_record_free", {}, 1 };
Surroundings const records_2 { "2_records_free", {}, 2 };
Surroundings const records_3 { "3_records_free", {}, 3 };
Surroundings const records_4 { "4_records_free", {}, 4 };
Surroundings const stress_records_1 { "stress_first_local_chunk_1_1_record_free", { "MERIDOR_GC_STRESS=1", "MERIDOR_LOCALS_CHUNK=1" }, 1 };

struct SweepCase {
    Surroundings const* surroundings;
    char const* kind; // as the allocation gate names it, or "any"
    // The report that refusing from the nth on must give, for n = 1, 2 ...; refusing from the
    // next n on, make returns normally and the run writes nothing.
    std::vector<std::string const*> reports;
};
void PrintTo(SweepCase const& c, std::ostream* out) { *out << c.surroundings->name << ", " << c.kind; }

class AllocationSweep : public ::testing::TestWithParam<SweepCase> { };

TEST_P(AllocationSweep, EveryRefusalEndsTheRunWithOneWholeReportUntilMakeReturns)
{
    SweepCase const& c = GetParam();
    for (std::size_t n = 1; n <= c.reports.size() + 1; ++n) {
        SCOPED_TRACE("refused from the allocation " + std::to_string(n) + " on");
        std::string policy = std::string("MERIDOR_FIXTURE=refuse:") + c.kind + ":" + std::to_string(n);
        if (c.surroundings->free_records > 0)
            policy += ":" + std::to_string(c.surroundings->free_records);
        Launch launch;
        launch.program = MERIDOR_PROBED_PROGRAM;
        launch.name = "meridor";
        launch.environment = settings_of(*c.surroundings);
        launch.environment.push_back(policy);
        // A sanitizer's report changes the status, whatever the run would have ended with.
        launch.environment.push_back("ASAN_OPTIONS=exitcode=86");
        launch.environment.push_back("UBSAN_OPTIONS=exitcode=87:halt_on_error=1");
        RunDirectory directory;
        Outcome const outcome = directory.run(launch);

        EXPECT_EQ(outcome.signal, 0);
        EXPECT_EQ(outcome.output_text, "");
        if (n > c.reports.size()) {
            EXPECT_EQ(outcome.status, 0) << outcome.error_text;
            EXPECT_EQ(outcome.error_text, "");
            EXPECT_FALSE(directory.log_exists());
            return;
        }
        EXPECT_EQ(outcome.status, 1) << "96: the report found the stacks broken; 86, 87: a sanitizer's report\n" << outcome.error_text;
        EXPECT_EQ(mask_addresses(outcome.error_text), *c.reports[n - 1]);
        EXPECT_EQ(directory.log(), outcome.error_text) << "the log must hold the same bytes as standard error";
        if (outcome.status == 0)
            return; // make returned: every later run would too.
    }
}

std::string test_name(SweepCase const& c)
{
    std::string name = std::string(c.surroundings->name) + "_" + c.kind;
    for (char& letter : name)
        if (letter == ' ')
            letter = '_';
    return name;
}

// The run-time's allocations in a run of make, in order: the first chunk of local_stack, the
// heap's first space (for the root object), a chunk of local_stack when the first cannot hold
// make's slots or a later routine's, a chunk of record_stack when the first is full, the visited
// table at the first invariant check, and a to-space for a collection that has none kept (refused,
// the collection is given up and the room there is still serves; the final collection is one).
INSTANTIATE_TEST_SUITE_P(Sweep, AllocationSweep,
    ::testing::Values(
        SweepCase { &plain, "any", { &no_first_local_chunk, &no_room_for_the_root, &no_visited_table } },
        SweepCase { &plain, "heap space", { &no_room_for_the_root } },
        SweepCase { &plain, "local chunk", { &no_first_local_chunk } },
        SweepCase { &plain, "visited table", { &no_visited_table } },
        SweepCase { &plain, "record chunk", {} },
        SweepCase { &one_local, "any", { &no_first_local_chunk, &no_room_for_the_root, &no_locals_for_make, &no_visited_table } },
        SweepCase { &one_local, "local chunk", { &no_first_local_chunk, &no_locals_for_make } },
        SweepCase { &seven_locals, "any", { &no_first_local_chunk, &no_room_for_the_root, &no_visited_table, &no_locals_for_the_invariant } },
        SweepCase { &seven_locals, "local chunk", { &no_first_local_chunk, &no_locals_for_the_invariant } },
        // Every allocation collects: the first collection's to-space is refused, and then the
        // visited table.
        SweepCase { &stress, "any", { &no_first_local_chunk, &no_room_for_the_root, &no_visited_table, &no_visited_table } },
        SweepCase { &stress, "heap space", { &no_room_for_the_root } },
        SweepCase { &stress, "visited table", { &no_visited_table } },
        SweepCase { &stress_one_local, "any",
            { &no_first_local_chunk, &no_room_for_the_root, &no_locals_for_make, &no_visited_table, &no_visited_table } },
        SweepCase { &stress_one_local, "heap space", { &no_room_for_the_root } },
        SweepCase { &stress_one_local, "local chunk", { &no_first_local_chunk, &no_locals_for_make } },
        SweepCase { &records_1, "any", { &no_first_local_chunk, &no_room_for_the_root, &no_frame_for_make, &no_visited_table } },
        SweepCase { &records_1, "record chunk", { &no_frame_for_make } },
        SweepCase { &records_2, "any", { &no_first_local_chunk, &no_room_for_the_root, &no_visited_table, &no_record_for_the_invariant } },
        SweepCase { &records_2, "record chunk", { &no_record_for_the_invariant } },
        SweepCase { &records_3, "any", { &no_first_local_chunk, &no_room_for_the_root, &no_visited_table, &no_frame_inside_the_invariant } },
        SweepCase { &records_3, "record chunk", { &no_frame_inside_the_invariant } },
        SweepCase { &records_4, "any", { &no_first_local_chunk, &no_room_for_the_root, &no_visited_table, &no_frame_inside_the_precondition } },
        SweepCase { &records_4, "record chunk", { &no_frame_inside_the_precondition } },
        SweepCase { &stress_records_1, "any",
            { &no_first_local_chunk, &no_room_for_the_root, &no_locals_for_make, &no_frame_for_make, &no_visited_table, &no_visited_table } },
        SweepCase { &stress_records_1, "record chunk", { &no_frame_for_make } }),
    [](auto const& info) { return test_name(info.param); });

} // namespace
} // namespace meridor::testing
