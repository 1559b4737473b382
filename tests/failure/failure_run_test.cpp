// The failure path seen from outside: the fixture program fails, and the test reads what reached
// standard error and the log, and the exit status.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/report_text.h"
#include "tests/support/subprocess.h"

namespace meridor::testing {
namespace {


// The rule of a report, without its line feed. LongReport expects one between the omission line
// and the root's entry.
std::string const dashes(79, '-');

// One entry of a report, its address masked; `from` is the "(From ...)" part or "".
struct Entry {
    char const* object_class;
    char const* routine;
    char const* tag; // with its colon, or ""
    char const* from;
    char const* nature;
    // Exit stands only in the root's entry here, and Panic only in the entry of a panic; the rest
    // have Fail.
    char const* effect;

    // The address is the mask itself, so the result can be compared only with a report that has
    // gone through mask_addresses.
    std::string text() const { return EntryText { object_class, routine, tag, "<XXXXXXXXXXXXXXXX>", from, nature, effect }.text(); }
};

// Entries are given innermost first, in the order in which a report lists them.
std::string report_of(std::vector<Entry> const& entries)
{
    std::string text = report_head();
    for (Entry const& e : entries)
        text += e.text();
    return text;
}

// Closes every expected report: the failure has passed through all routines and ends the run at
// the root's creation.
Entry const root_entry { "ROOT", "root's creation", "", "", "Routine failure.", "Exit" };
Entry make_at(char const* step) { return { "ROOT", step, "", "", "Routine failure.", "Fail" }; }
// Keeps the pointers as they are. A tag taken from a std::string with c_str() must be turned into
// report text before that string ends.
Entry signal_in(char const* object_class, char const* routine, char const* tag) { return { object_class, routine, tag, "", "Operating system signal.", "Fail" }; }
Entry failure_of(char const* routine) { return { "CLOCK", routine, "", "", "Routine failure.", "Fail" }; }

// Built during static initialisation from root_entry, so it has to stay below it: the objects of
// one source file are initialised in the order of their definitions.
std::string const precondition_report = report_of({
    { "CLOCK_HEIR", "set @1", "arguments_valid:", "(From CLOCK)", "Precondition violated.", "Fail" },
    make_at("make @4"),
    root_entry,
});

// act stands twice: once for the signal, where no step is given, and once for its own failure at
// step 1. make follows at step 5, where it had made the call.
std::string report_of_signal(char const* tag) { return report_of({ signal_in("CLOCK", "act", tag), failure_of("act @1"), make_at("make @5"), root_entry }); }

Launch launch_of(std::vector<std::string> arguments)
{
    Launch launch;
    launch.arguments = std::move(arguments);
    return launch;
}

// --- A failure that nothing handles: the same report on standard error and in the log.

struct WholeReportCase {
    char const* name;
    Launch launch;
    // 1 is expected after an exception that nothing handles and 3 after a panic; a failure inside
    // the failure path gives 2, which a later suite covers.
    int status;
    std::string expected; // addresses masked
};
// gtest finds this overload by its argument type and prints the case's name for a failing test, in
// place of the bytes of the struct.
void PrintTo(WholeReportCase const& c, std::ostream* out) { *out << c.name; }

class WholeReport : public ::testing::TestWithParam<WholeReportCase> { };

TEST_P(WholeReport, ReachesStandardErrorAndTheLogAlike)
{
    RunDirectory directory;
    Outcome outcome = directory.run(GetParam().launch);
    EXPECT_EQ(outcome.status, GetParam().status);
    // Only this comparison is masked. The log is compared with the raw text, so the two copies
    // must agree even in their addresses.
    EXPECT_EQ(mask_addresses(outcome.error_text), GetParam().expected);
    EXPECT_EQ(directory.log(), outcome.error_text) << "the two copies differ";
}

// A blocked mask and an ignored disposition both survive exec, so a program can be started with
// either. The launch is taken by value, which lets the table below wrap a fresh launch_of in one
// expression.
Launch with_blocked(Launch launch, int signal_number)
{
    launch.blocked.push_back(signal_number);
    return launch;
}

Launch with_ignored(Launch launch, int signal_number)
{
    launch.ignored.push_back(signal_number);
    return launch;
}

// A false postcondition gives set two entries, the clause's and its own failure, while a false
// precondition gives it the clause's alone. A false invariant is reported for make, which asked
// for the check. In the held cases the entry after the signal's shows how far the stack change had
// come: pushed has no step just after its frame went on, @1 with its clause on, and @2 when the
// local stack is restored.
INSTANTIATE_TEST_SUITE_P(Failures, WholeReport,
    ::testing::Values(
        WholeReportCase { "false_precondition", launch_of({ "precondition" }), 1, precondition_report },
        WholeReportCase { "false_postcondition_at_step_5", launch_of({ "postcondition" }), 1,
            report_of({
                { "CLOCK_HEIR", "set @5", "new_minute_accepted:", "(From CLOCK)", "Postcondition violated.", "Fail" },
                { "CLOCK_HEIR", "set @5", "", "(From CLOCK)", "Routine failure.", "Fail" },
                make_at("make @4"),
                root_entry,
            }) },
        WholeReportCase { "false_invariant_after_a_creation", launch_of({ "invariant" }), 1,
            report_of({ { "ROOT", "make @3", "state_valid:", "", "Class invariant violated.", "Fail" }, make_at("make @3"), root_entry }) },
        WholeReportCase { "out_of_locals_panic", launch_of({ "out_of_locals" }), 3,
            report_of({ { "CLOCK", "act", "out of locals:", "", "Run-time panic.", "Panic" }, failure_of("act @1"), make_at("make @5"), root_entry }) },
        WholeReportCase { "sigint", launch_of({ "signal", "SIGINT" }), 1, report_of_signal("SIGINT:") },
        WholeReportCase { "sigterm", launch_of({ "signal", "SIGTERM" }), 1, report_of_signal("SIGTERM:") },
        WholeReportCase { "sighup", launch_of({ "signal", "SIGHUP" }), 1, report_of_signal("SIGHUP:") },
        WholeReportCase { "sigquit", launch_of({ "signal", "SIGQUIT" }), 1, report_of_signal("SIGQUIT:") },
        WholeReportCase { "sigint_blocked_at_start", with_blocked(launch_of({ "signal", "SIGINT" }), SIGINT), 1, report_of_signal("SIGINT:") },
        WholeReportCase { "segmentation_fault", launch_of({ "fault", "SIGSEGV" }), 1, report_of_signal("SIGSEGV:") },
        WholeReportCase { "bus_error", launch_of({ "fault", "SIGBUS" }), 1, report_of_signal("SIGBUS:") },
        WholeReportCase { "floating_point_fault", launch_of({ "fault", "SIGFPE" }), 1, report_of_signal("SIGFPE:") },
        WholeReportCase { "illegal_instruction", launch_of({ "fault", "SIGILL" }), 1, report_of_signal("SIGILL:") },
        WholeReportCase { "fault_blocked_at_start", with_blocked(launch_of({ "fault", "SIGSEGV" }), SIGSEGV), 1, report_of_signal("SIGSEGV:") },
        WholeReportCase { "fault_ignored_at_start", with_ignored(launch_of({ "fault", "SIGSEGV" }), SIGSEGV), 1, report_of_signal("SIGSEGV:") },
        // Held back inside a stack change, then raised once the change is complete: the
        // record being pushed is on the stack when the report is made.
        WholeReportCase { "held_in_push_call_frame", launch_of({ "held", "push_call_frame" }), 1,
            report_of({ signal_in("CLOCK", "pushed", "SIGINT:"), failure_of("pushed"), make_at("make @5"), root_entry }) },
        WholeReportCase { "held_in_push_contract_clause", launch_of({ "held", "push_contract_clause" }), 1,
            report_of({ signal_in("CLOCK", "pushed", "SIGINT:"), failure_of("pushed @1"), make_at("make @5"), root_entry }) },
        WholeReportCase { "held_in_push_invariant_clause", launch_of({ "held", "push_invariant_clause" }), 1,
            report_of({ signal_in("ROOT", "make", "SIGINT:"), make_at("make @5"), root_entry }) },
        WholeReportCase { "held_in_extend_local_stack", launch_of({ "held", "extend_local_stack" }), 1,
            report_of({ signal_in("ROOT", "make", "SIGINT:"), make_at("make @5"), root_entry }) },
        WholeReportCase { "held_in_restore_local_stack", launch_of({ "held", "restore_local_stack" }), 1,
            report_of({ signal_in("CLOCK", "pushed", "SIGINT:"), failure_of("pushed @2"), make_at("make @5"), root_entry }) },
        // A fault of the processor is never held: reported at once, before the frame is on.
        WholeReportCase { "processor_fault_in_push_call_frame", launch_of({ "held", "push_call_frame", "--send=SIGSEGV", "--by=fault" }), 1,
            report_of({ signal_in("ROOT", "make", "SIGSEGV:"), make_at("make @5"), root_entry }) }),
    [](auto const& info) { return std::string(info.param.name); });

// Reports too long for the trace: their start and their end.
struct LongReportCase {
    char const* name;
    Launch launch;
    // Masked text: the head and the innermost entries.
    std::string start;
    // Ends with its own line feed. Empty for the stack overflow, where the number of entries left
    // out is not stated; the end then compared is the dashes and the root's entry.
    std::string omission;
};
void PrintTo(LongReportCase const& c, std::ostream* out) { *out << c.name; }

class LongReport : public ::testing::TestWithParam<LongReportCase> { };

TEST_P(LongReport, IsWholeWithItsOmissionAndTheRootLast)
{
    RunDirectory directory;
    Outcome outcome = directory.run(GetParam().launch);
    EXPECT_EQ(outcome.status, 1);
    std::string const report = mask_addresses(outcome.error_text);
    std::string const end = GetParam().omission + dashes + "\n" + root_entry.text();
    // On a report shorter than the expected start, substr gives what there is, and the comparison
    // fails with that text.
    EXPECT_EQ(report.substr(0, GetParam().start.size()), GetParam().start);
    // Must come before the subtraction below, which is unsigned: for a shorter report it would
    // wrap to a huge position, and substr would throw.
    ASSERT_GE(report.size(), end.size());
    EXPECT_EQ(report.substr(report.size() - end.size()), end);
    EXPECT_EQ(directory.log(), outcome.error_text);
}

Launch with_stack_limit(Launch launch)
{
    // 8ul << 20 is 8388608 bytes, or 8 MiB. A fixed limit lets the recursion reach the end of the
    // stack after a bounded number of calls.
    launch.stack_limit = 8ul << 20; // Whatever the limit of the test's own shell.
    return launch;
}

// Pushed frames past the 400 of a record chunk, the signal sent during the chunk change.
LongReportCase held_at_chunk_edge(char const* name, char const* signal_name, char const* sent_by)
{
    // signal_in keeps only the pointer, so this string has to live until text() has copied the
    // tag.
    std::string const tag = std::string(signal_name) + ":";
    // descend without a step is the frame just pushed; "descend @1" is the next one out, which
    // stands at its call.
    return { name, launch_of({ "held", "advance_record_stack", std::string("--send=") + signal_name, std::string("--by=") + sent_by }),
        report_head() + signal_in("CLOCK", "descend", tag.c_str()).text() + failure_of("descend").text() + failure_of("descend @1").text(),
        "... 338 more entries not shown ...\n" };
}

// In deep_precondition, 104 entries less the 40 left out make 64 in the report. With the same 64
// kept, 338 left out stand for 402 entries, the signal's own among them.
INSTANTIATE_TEST_SUITE_P(Failures, LongReport,
    ::testing::Values(
        // 104 entries: the clause's, 101 frames of descend, make's, the root's.
        LongReportCase { "deep_precondition", launch_of({ "deep" }),
            report_head() + Entry { "CLOCK", "set @1", "arguments_valid:", "", "Precondition violated.", "Fail" }.text() + failure_of("descend @1").text(),
            "... 40 more entries not shown ...\n" },
        LongReportCase { "held_in_advance_record_stack", launch_of({ "held", "advance_record_stack" }),
            report_head() + signal_in("CLOCK", "descend", "SIGINT:").text() + failure_of("descend").text() + failure_of("descend @1").text(),
            "... 338 more entries not shown ...\n" },
        LongReportCase { "stack_overflow", with_stack_limit(launch_of({ "overflow" })), report_head() + signal_in("CLOCK", "descend", "SIGSEGV:").text(), "" },
        // A fault signal sent by a process is held as an interrupt is: the new chunk is whole.
        held_at_chunk_edge("sigsegv_killed_by_another_process", "SIGSEGV", "kill"),
        held_at_chunk_edge("sigbus_queued", "SIGBUS", "sigqueue"),
        held_at_chunk_edge("sigfpe_raised_by_the_thread", "SIGFPE", "raise")),
    [](auto const& info) { return std::string(info.param.name); });

// --- Every signal that ends a process by default, faults sent by a process among them: an
// exception in the name of the routine it arrives in, held back in a stack change, and ignored
// for good when ignored at start.

struct EndingSignalCase {
    int number;
    // Without the colon that a report puts after it; tag() in the suite adds it.
    char const* tag;
};
void PrintTo(EndingSignalCase const& c, std::ostream* out) { *out << c.tag; }

// A function and not a constant table, because SIGRTMIN and SIGRTMAX are values that the C library
// gives at run time.
std::vector<EndingSignalCase> ending_signals()
{
    std::vector<EndingSignalCase> cases = { { SIGHUP, "SIGHUP" }, { SIGINT, "SIGINT" }, { SIGQUIT, "SIGQUIT" },
        { SIGTRAP, "SIGTRAP" }, { SIGABRT, "SIGABRT" }, { SIGUSR1, "SIGUSR1" }, { SIGUSR2, "SIGUSR2" },
        { SIGPIPE, "SIGPIPE" }, { SIGALRM, "SIGALRM" }, { SIGTERM, "SIGTERM" }, { SIGSTKFLT, "SIGSTKFLT" },
        { SIGXCPU, "SIGXCPU" }, { SIGXFSZ, "SIGXFSZ" }, { SIGVTALRM, "SIGVTALRM" }, { SIGPROF, "SIGPROF" },
        { SIGIO, "SIGIO" }, { SIGPWR, "SIGPWR" }, { SIGSYS, "SIGSYS" },
        // Sent, not raised by the processor: raise() gives si_code SI_TKILL.
        { SIGSEGV, "SIGSEGV" }, { SIGBUS, "SIGBUS" }, { SIGFPE, "SIGFPE" }, { SIGILL, "SIGILL" } };
    // The real-time signals, at the ends of the range and where their names turn.
    int const half = (SIGRTMAX - SIGRTMIN) / 2;
    cases.push_back({ SIGRTMIN, "SIGRTMIN" });
    cases.push_back({ SIGRTMIN + 1, "SIGRTMIN+1" });
    // With the range 34 to 64, half is 30 / 2 = 15. Names count up from SIGRTMIN as far as +15,
    // signal 49; signal 50 is already named from the other end, as 64 - 14. With another range the
    // turn lies elsewhere, and the two cases are left out.
    if (half == 15) {
        cases.push_back({ SIGRTMIN + 15, "SIGRTMIN+15" });
        cases.push_back({ SIGRTMIN + 16, "SIGRTMAX-14" });
    }
    cases.push_back({ SIGRTMAX - 1, "SIGRTMAX-1" });
    cases.push_back({ SIGRTMAX, "SIGRTMAX" });
    return cases;
}

class EndingSignal : public ::testing::TestWithParam<EndingSignalCase> {
protected:
    // The fixture program takes a number as well as a name, which serves real-time signals without
    // a name of their own.
    std::string number() const { return std::to_string(GetParam().number); }
    std::string tag() const { return std::string(GetParam().tag) + ":"; }
};

TEST_P(EndingSignal, RaisedInARoutineIsReportedByItsName)
{
    RunDirectory directory;
    Outcome outcome = directory.run(launch_of({ "signal", number() }));
    EXPECT_EQ(outcome.status, 1) << "128 + n is death by signal n";
    // tag() returns a temporary, which lives to the end of this whole expression; by then its
    // pointer has been used to build the report.
    EXPECT_EQ(mask_addresses(outcome.error_text), report_of_signal(tag().c_str()));
    EXPECT_EQ(directory.log(), outcome.error_text);
}

TEST_P(EndingSignal, IsHeldBackDuringAStackChange)
{
    RunDirectory directory;
    // The fault signals are in the list too. Being sent here, they wait like the others until the
    // frame is complete, so pushed is in the report; a processor fault at the same place is
    // reported in make.
    Outcome outcome = directory.run(launch_of({ "held", "push_call_frame", "--send=" + number() }));
    EXPECT_EQ(outcome.status, 1) << "98: not held back";
    EXPECT_EQ(mask_addresses(outcome.error_text),
        report_of({ signal_in("CLOCK", "pushed", tag().c_str()), failure_of("pushed"), make_at("make @5"), root_entry }));
}

// The program must leave the inherited ignore in place: no report, no log file, and status 0 as if
// no signal had come.
TEST_P(EndingSignal, IgnoredAtStartStaysIgnored)
{
#if defined(__SANITIZE_ADDRESS__)
    int const s = GetParam().number;
    if (s == SIGSEGV || s == SIGBUS || s == SIGFPE)
        GTEST_SKIP() << "the sanitizer's run-time puts its own handler in place of this ignore before the program starts";
#endif
    RunDirectory directory;
    Launch launch = launch_of({ "signal", number() });
    launch.ignored.push_back(GetParam().number);
    Outcome outcome = directory.run(launch);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.error_text, "");
    EXPECT_FALSE(directory.log_exists());
}

// gtest takes only letters, digits and underscores in a test name. SIGRTMAX-14 becomes SIGRTMAX_14
// and SIGRTMIN+15 becomes SIGRTMIN_15, so the names stay distinct.
std::string test_name(char const* tag)
{
    std::string name = tag;
    std::replace(name.begin(), name.end(), '+', '_');
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignal, ::testing::ValuesIn(ending_signals()),
    [](auto const& info) { return test_name(info.param.tag); });

// Signals ignored by default stay so: the run goes on as if nothing came.
class IgnoredByDefault : public ::testing::TestWithParam<int> { };

// A handler for one of these would turn an everyday event, such as the end of a child process with
// SIGCHLD, into a failure report.
TEST_P(IgnoredByDefault, LeavesTheRunAlone)
{
    RunDirectory directory;
    Outcome outcome = directory.run(launch_of({ "signal", std::to_string(GetParam()) }));
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.error_text, "");
    EXPECT_FALSE(directory.log_exists());
}

// sigabbrev_np is a glibc function that gives the name without its prefix: CHLD for SIGCHLD.
INSTANTIATE_TEST_SUITE_P(Signals, IgnoredByDefault, ::testing::Values(SIGCHLD, SIGURG, SIGWINCH, SIGCONT),
    [](auto const& info) { return std::string(sigabbrev_np(info.param)); });

// What the process has made of every signal once start-up is over, read from outside.
struct Dispositions {
    std::uint64_t blocked = 0, ignored = 0, caught = 0; // bit n - 1 for signal n
};

// Expects the text of a Linux /proc status file, where a mask stands as 16 hexadecimal digits
// after the field's name, a colon and a tab. The line feed in front ties the search to the start
// of a line. A missing field records a test failure and gives an empty mask.
std::uint64_t mask_line(std::string const& status, std::string const& field)
{
    std::size_t at = status.find("\n" + field + ":\t");
    if (at == std::string::npos) {
        ADD_FAILURE() << "no " << field << " in /proc/<pid>/status";
        return 0;
    }
    // Skips the line feed, the name, the colon and the tab: for SigBlk that is 6 + 3 = 9
    // characters.
    return std::stoull(status.substr(at + field.size() + 3, 16), nullptr, 16);
}

// Holds the child at a known point with two pipes: it writes one byte when start-up is over and
// then waits on its input. The arguments, input and output of the given launch are replaced; its
// blocked and ignored lists are what the caller chooses.
Dispositions dispositions_after_start_up(Launch launch)
{
    int input[2], output[2];
    // O_CLOEXEC keeps the parent's ends out of the executed program. Otherwise the child would
    // hold the write end of its own input, and closing it here would never give it an end of file.
    if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return {};
    }
    launch.arguments = { "pause" };
    launch.input = input[0];
    launch.output = output[1];
    RunDirectory directory;
    pid_t child = directory.start(launch, directory.error_file(0));
    ::close(input[0]);
    ::close(output[1]);
    char ready = 0;
    // Waits for the child's byte. If the child ends without writing, read returns 0, because the
    // parent has already closed its own copy of the write end.
    ssize_t got = ::read(output[0], &ready, 1);
    // Must be read before the input is closed: the child is still waiting, so its /proc entry
    // shows a live process.
    std::string const status = read_file("/proc/" + std::to_string(child) + "/status");
    ::close(input[1]); // Lets it finish.
    ::close(output[0]);
    EXPECT_EQ(RunDirectory::wait(child), 0);
    // Looked at only now, so that the pipes are closed and the child is waited for on this path
    // too.
    if (got != 1) {
        ADD_FAILURE() << "the fixture did not reach its pause";
        return {};
    }
    return { mask_line(status, "SigBlk"), mask_line(status, "SigIgn"), mask_line(status, "SigCgt") };
}

// Signal numbers start at 1 and bits at 0, so signal 64 is the top bit of the mask.
bool has(std::uint64_t mask, int signal_number) { return (mask >> (signal_number - 1)) & 1; }

TEST(SignalDispositions, EndingSignalsAreCaughtAndUnblockedTheOthersKeepTheirDefaults)
{
    std::vector<int> const stopping = { SIGTSTP, SIGTTIN, SIGTTOU };
    std::vector<int> const ignored_by_default = { SIGCHLD, SIGURG, SIGWINCH, SIGCONT };
    // One ordinary signal, one real-time signal and one fault. The first two must stay ignored,
    // while SIGSEGV must be caught all the same.
    std::vector<int> const ignored_at_start = { SIGUSR2, SIGRTMIN + 2, SIGSEGV };
    Launch launch;
    // SIGKILL and SIGSTOP are left out because the kernel lets no process block them.
    for (int s = 1; s <= SIGRTMAX; ++s)
        if (s != SIGKILL && s != SIGSTOP)
            launch.blocked.push_back(s); // All of them blocked at start.
    launch.ignored = ignored_at_start;
    Dispositions const seen = dispositions_after_start_up(launch);

    for (EndingSignalCase const& ending : ending_signals()) {
        int const s = ending.number;
        bool const kept_ignored = std::find(ignored_at_start.begin(), ignored_at_start.end(), s) != ignored_at_start.end();
        // A fault needs its handler even when ignored at start: the case fault_ignored_at_start
        // expects a report of a processor fault then too.
        bool const fault = s == SIGSEGV || s == SIGBUS || s == SIGFPE || s == SIGILL;
        if (kept_ignored && !fault) {
            EXPECT_TRUE(has(seen.ignored, s) && !has(seen.caught, s)) << ending.tag << " was ignored at start";
            continue;
        }
        EXPECT_TRUE(has(seen.caught, s)) << ending.tag << " is not caught";
        EXPECT_FALSE(has(seen.blocked, s)) << ending.tag << " is still blocked";
    }
    // Covers the whole real-time range, of which ending_signals() names only a few points.
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) {
        if (s == SIGRTMIN + 2)
            continue;
        EXPECT_TRUE(has(seen.caught, s) && !has(seen.blocked, s)) << "real-time signal " << s;
    }
    // Job control depends on the default action of these three, which stops the process.
    for (int s : stopping)
        EXPECT_FALSE(has(seen.caught, s) || has(seen.ignored, s)) << sigabbrev_np(s) << " must keep its default";
    for (int s : ignored_by_default)
        EXPECT_FALSE(has(seen.caught, s) || has(seen.ignored, s)) << sigabbrev_np(s) << " must keep its default";
}

// --- A failure inside the failure path: status 2 at once, no second report. The writer's
// failure comes between the log and standard error, which then gets nothing.

struct InFailureCase {
    char const* name;
    Launch launch;
    std::string log; // addresses masked: the first report, whole, or nothing
};
void PrintTo(InFailureCase const& c, std::ostream* out) { *out << c.name; }

class InsideTheFailurePath : public ::testing::TestWithParam<InFailureCase> { };

TEST_P(InsideTheFailurePath, EndsWithStatus2AndNoSecondReport)
{
    RunDirectory directory;
    Outcome outcome = directory.run(GetParam().launch);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(mask_addresses(directory.log()), GetParam().log);
    EXPECT_EQ(outcome.error_text, "") << "the run went on past the failure in the writer";
}

// All cases but the last fail in the writer, when the first report is already in the log.
// fatal_error_in_the_clean_up fails before a report is written, so its expected log is empty. Some
// cases repeat the first failure's own signal, which must end the run just as a different one
// does.
INSTANTIATE_TEST_SUITE_P(Failures, InsideTheFailurePath,
    ::testing::Values(
        InFailureCase { "signal_in_the_writer", launch_of({ "precondition", "--writer=SIGINT" }), precondition_report },
        InFailureCase { "fault_in_the_writer", launch_of({ "precondition", "--writer=fault" }), precondition_report },
        InFailureCase { "same_signal_again_in_its_own_handler", launch_of({ "signal", "SIGINT", "--writer=SIGINT" }), report_of_signal("SIGINT:") },
        InFailureCase { "fault_in_the_writer_of_a_fault", launch_of({ "fault", "SIGSEGV", "--writer=fault" }), report_of_signal("SIGSEGV:") },
        InFailureCase { "termination_in_the_writer_of_a_fault", launch_of({ "fault", "SIGFPE", "--writer=SIGTERM" }), report_of_signal("SIGFPE:") },
        InFailureCase { "panic_in_the_writer", launch_of({ "precondition", "--writer=panic" }), precondition_report },
        InFailureCase { "fatal_error_after_a_panic",
            launch_of({ "out_of_locals", "--writer=fatal" }),
            report_of({ { "CLOCK", "act", "out of locals:", "", "Run-time panic.", "Panic" }, failure_of("act @1"), make_at("make @5"), root_entry }) },
        InFailureCase { "fatal_error_in_the_clean_up", launch_of({ "precondition", "--resume=fatal" }), "" }),
    [](auto const& info) { return std::string(info.param.name); });

// --- Standard streams that cannot take the report: the log still gets it whole.

struct StreamCase {
    char const* name;
    ErrorStream error_stream;
    // With all three closed, the next open would get descriptor 0, the lowest free one, and the
    // log could take the place of a standard stream.
    bool close_input_and_output;
};
void PrintTo(StreamCase const& c, std::ostream* out) { *out << c.name; }

class HostileStandardError : public ::testing::TestWithParam<StreamCase> { };

TEST_P(HostileStandardError, LogGetsTheWholeReportAndTheStatusHolds)
{
    RunDirectory directory;
    Launch launch = launch_of({ "precondition" });
    launch.error_stream = GetParam().error_stream;
    launch.close_input = launch.close_output = GetParam().close_input_and_output;
    Outcome outcome = directory.run(launch);
    EXPECT_EQ(outcome.status, 1) << "128 + 13 is a death by SIGPIPE";
    // Nothing is asked of standard error, since these streams cannot deliver the report; the log
    // is the copy that counts.
    EXPECT_EQ(mask_addresses(directory.log()), precondition_report);
}

// The streams fail in different ways: a full device refuses with ENOSPC, a pipe without a reader
// with EPIPE and a SIGPIPE, and a full non-blocking pipe with EAGAIN, where retrying without end
// would hang the run.
INSTANTIATE_TEST_SUITE_P(Streams, HostileStandardError,
    ::testing::Values(StreamCase { "closed", ErrorStream::closed, false }, StreamCase { "all_three_closed", ErrorStream::closed, true },
        StreamCase { "full_device", ErrorStream::full_device, false }, StreamCase { "pipe_without_reader", ErrorStream::broken_pipe, false },
        StreamCase { "full_non_blocking_pipe", ErrorStream::stalled_pipe, false }),
    [](auto const& info) { return std::string(info.param.name); });

TEST(SlowStandardError, NonBlockingPipeGetsTheWholeReportInPieces)
{
    RunDirectory directory;
    Launch launch = launch_of({ "deep" }); // Over twice the pipe's 4096 bytes.
    launch.error_stream = ErrorStream::read_pipe;
    Outcome outcome = directory.run(launch);
    EXPECT_EQ(outcome.status, 1);
    // Makes sure that the case still does its work: above 2 x 4096 = 8192 bytes, the report cannot
    // enter the pipe in one write.
    EXPECT_GT(outcome.error_text.size(), 8192u);
    EXPECT_EQ(outcome.error_text, directory.log());
}

// --- A log that cannot be written: standard error still whole, then one line.

struct LogCase {
    char const* name;
    // Called once the directory exists and before the program starts; it changes either the
    // directory or the launch.
    void (*spoil)(RunDirectory&, Launch&);
    char const* reason;
};
void PrintTo(LogCase const& c, std::ostream* out) { *out << c.name; }

class UnwritableLog : public ::testing::TestWithParam<LogCase> { };

TEST_P(UnwritableLog, StandardErrorGetsTheReportAndOneLine)
{
    RunDirectory directory;
    Launch launch = launch_of({ "precondition" });
    GetParam().spoil(directory, launch);
    Outcome outcome = directory.run(launch);
    EXPECT_EQ(outcome.status, 1);
    // Compares the whole text, so the line about the log must come after the complete report and
    // only once.
    EXPECT_EQ(mask_addresses(outcome.error_text), precondition_report + "meridor: could not write exception_trace.log: " + GetParam().reason + "\n");
}

// Opening a directory for writing gives EISDIR, and creating a file in a removed directory ENOENT.
// /dev/full can be opened, and the write fails with ENOSPC. The fifo gives ENXIO only to a
// non-blocking open for writing; a blocking one would wait for a reader without end.
INSTANTIATE_TEST_SUITE_P(Logs, UnwritableLog,
    ::testing::Values(
        LogCase { "a_directory", [](RunDirectory& d, Launch&) { ::mkdir(d.log_path().c_str(), 0755); }, "Is a directory" },
        LogCase { "working_directory_gone", [](RunDirectory&, Launch& l) { l.remove_directory = true; }, "No such file or directory" },
        LogCase { "full_device", [](RunDirectory& d, Launch&) { ASSERT_EQ(::symlink("/dev/full", d.log_path().c_str()), 0); }, "No space left on device" },
        LogCase { "fifo_without_reader", [](RunDirectory& d, Launch&) { ::mkfifo(d.log_path().c_str(), 0644); }, "No such device or address" }),
    [](auto const& info) { return std::string(info.param.name); });

// --- The log is appended to, never truncated, and failing runs never interleave in it.

std::string const earlier_contents = "an earlier run's report\n\x01 and a line cut short";

TEST(LogFile, KeepsWhatItHeldBefore)
{
    RunDirectory directory;
    write_file(directory.log_path(), earlier_contents);
    Outcome outcome = directory.run(launch_of({ "precondition" }));
    EXPECT_EQ(outcome.status, 1);
    // The earlier text ends without a line feed, and the report must follow on it directly, with
    // nothing added between them and nothing cut off.
    EXPECT_EQ(directory.log(), earlier_contents + outcome.error_text);
}

TEST(LogFile, ManyRunsFailingAtOnceEachLeaveTheirReportWholeAndContiguous)
{
    constexpr int runs = 16;
    RunDirectory directory;
    write_file(directory.log_path(), earlier_contents);
    int start_gate[2];
    // The children wait on this pipe as their standard input until its last write end is closed.
    // O_CLOEXEC keeps that end out of them; a copy in one child would hold back the end of file
    // for all.
    ASSERT_EQ(::pipe2(start_gate, O_CLOEXEC), 0);
    Launch launch = launch_of({ "deep", "--wait-stdin" }); // About 11 kB each.
    launch.input = start_gate[0];
    std::vector<pid_t> children;
    // Each child has its own error file, whose contents later serve as the expected text of its
    // report.
    for (int i = 0; i < runs; ++i)
        children.push_back(directory.start(launch, directory.error_file(i)));
    ::close(start_gate[0]);
    ::close(start_gate[1]); // All go at once.
    for (pid_t child : children)
        EXPECT_EQ(RunDirectory::wait(child), 1);

    std::string log = directory.log();
    ASSERT_EQ(log.substr(0, earlier_contents.size()), earlier_contents);
    log.erase(0, earlier_contents.size());
    std::vector<std::string> reports;
    for (int i = 0; i < runs; ++i)
        reports.push_back(read_file(directory.error_file(i)));
    // Each report in turn must stand whole at the front of what is left.
    while (!reports.empty()) {
        // The runs may finish in any order, so each remaining report is tried at the front. An
        // empty one would match anywhere and is passed over, so a run that wrote nothing makes the
        // search fail.
        auto next = std::find_if(reports.begin(), reports.end(), [&](std::string const& r) { return !r.empty() && log.compare(0, r.size(), r) == 0; });
        // Has to end the test, as next is used below and is the end iterator when nothing matched.
        ASSERT_NE(next, reports.end()) << reports.size() << " reports not found whole; the log goes on with:\n" << log.substr(0, 400);
        log.erase(0, next->size());
        reports.erase(next);
    }
    EXPECT_EQ(log, "") << "the log holds more than the reports";
}

} // namespace
} // namespace meridor::testing
