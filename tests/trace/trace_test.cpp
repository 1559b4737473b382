// The program's own build (build/meridor, as the README's command builds it), watched from
// outside under ptrace at every instruction of make's run: what its stacks hold, and what a
// SIGINT at each of those instructions leaves on standard error and in the log.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/subprocess.h"
#include "tests/trace/elf_symbols.h"
#include "tests/trace/expected_report.h"
#include "tests/trace/make_run.h"
#include "tests/trace/program_view.h"
#include "tests/trace/tracee.h"

extern char** environ;

namespace meridor::testing {
namespace {

char const* const program = MERIDOR_PROGRAM;
constexpr std::size_t instruction_limit = 1000000; // make's run is some thousands
constexpr std::size_t change_limit = 100000;       // instructions for a held-back change to finish

ElfSymbols const& symbols()
{
    static ElfSymbols const table(program);
    return table;
}

std::uint64_t make_address()
{
    if (symbols().position_independent())
        throw std::runtime_error(std::string(program) + " is position-independent; the harness reads the fixed addresses of the -no-pie build");
    return symbols().address_of("_ZN7meridor7MERIDOR4makeEPv"); // kept out of line: the run-time calls it through a pointer
}

// The environment of a run as a user starts it, without the run-time's own settings.
std::vector<std::string> const& program_environment()
{
    static std::vector<std::string> const environment = [] {
        std::vector<std::string> items;
        for (char** item = environ; *item; ++item)
            if (std::strncmp(*item, "MERIDOR_", 8) != 0)
                items.emplace_back(*item);
        return items;
    }();
    return environment;
}

std::string status_text(int status)
{
    if (WIFEXITED(status))
        return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return std::string("signal ") + strsignal(WTERMSIG(status));
    return "wait status " + std::to_string(status);
}

struct Instant {
    std::uint64_t address;
    std::string place; // for an address outside the program's own code, its library and offset
    int hold_depth;    // signal_hold_depth before the instruction runs
};

// Where an instruction lies, as a failure message names it.
std::string place_text(Instant const& instant) { return instant.place.empty() ? symbols().describe(instant.address) : instant.place; }

Instant instant_of(Tracee const& tracee, ProgramView const& view)
{
    std::uint64_t const address = tracee.instruction_pointer();
    return { address, symbols().holds(address) ? "" : tracee.place_of(address), view.signal_hold_depth() };
}

// One traced run of make, from its first instruction to its return.
struct MakeTrace {
    std::vector<Instant> instants;
    std::vector<std::string> faults;
    FrameLives lives;
    int end_status = 0;
};

std::string instruction_text(std::size_t index, Instant const& instant)
{
    return "instruction #" + std::to_string(index) + " (" + place_text(instant) + ")";
}

MakeTrace trace_make()
{
    MakeTrace trace;
    RunDirectory directory;
    Tracee tracee(program, directory.working(), program_environment());
    tracee.run_to(make_address());
    ProgramView view(tracee, symbols());
    MakeRunCheck check(view);
    std::uint64_t const return_address = tracee.read<std::uint64_t>(tracee.stack_pointer());
    std::uint64_t const caller_stack = tracee.stack_pointer() + sizeof return_address;
    do {
        std::size_t const index = trace.instants.size();
        Instant const instant = instant_of(tracee, view);
        trace.instants.push_back(instant);
        if (instant.hold_depth == 0) {
            ProgramState const state = view.state();
            for (std::string const& fault : check.check(state))
                trace.faults.push_back(instruction_text(index, instant) + ": " + fault);
            trace.lives.observe(state, index);
        }
        if (!tracee.step())
            throw std::runtime_error("the program ended inside make, with " + status_text(tracee.wait_for_end(1)));
        if (trace.instants.size() > instruction_limit)
            throw std::runtime_error("make did not return within " + std::to_string(instruction_limit) + " instructions");
    } while (tracee.instruction_pointer() != return_address || tracee.stack_pointer() != caller_stack);
    trace.lives.observe(view.state(), trace.instants.size()); // make has returned
    tracee.detach(0);
    trace.end_status = tracee.wait_for_end(30);
    return trace;
}

MakeTrace const& trace_of_make()
{
    static MakeTrace const trace = trace_make();
    return trace;
}

std::string steps_text(std::vector<std::int32_t> const& steps)
{
    std::string text;
    for (std::int32_t step : steps)
        text += (text.empty() ? "" : " ") + std::to_string(step);
    return text;
}

TEST(ShippedProgram, RunsMakeToItsEndUnderTheTrace)
{
    MakeTrace const& trace = trace_of_make();
    EXPECT_EQ(status_text(trace.end_status), "exit status 0");
}

TEST(ShippedProgram, EveryFrameShowsItsRoutinesStepsInOrder)
{
    MakeTrace const& trace = trace_of_make();
    std::vector<ExpectedLife> const expected = expected_lives();
    std::vector<FrameLife> const& seen = trace.lives.lives();
    for (std::size_t i = 0; i < std::max(expected.size(), seen.size()); ++i) {
        if (i >= seen.size()) {
            ADD_FAILURE() << "frame #" << i << ": " << expected[i].routine << " called at " << expected[i].caller << " never appeared";
            continue;
        }
        FrameLife const& life = seen[i];
        std::string first_seen;
        for (std::size_t k = 0; k < life.steps.size(); ++k)
            first_seen += "\n  step " + std::to_string(life.steps[k]) + " from "
                + instruction_text(life.first_seen[k], trace.instants[std::min(life.first_seen[k], trace.instants.size() - 1)]);
        if (i >= expected.size()) {
            ADD_FAILURE() << "frame #" << i << ": an unexpected frame of " << life.routine << " called at " << life.caller << first_seen;
            continue;
        }
        EXPECT_EQ(life.routine + " called at " + life.caller, expected[i].routine + " called at " + expected[i].caller) << "frame #" << i;
        EXPECT_EQ(steps_text(life.steps), steps_text(expected[i].steps))
            << "frame #" << i << ", " << life.routine << " called at " << life.caller << " (record " << life.index
            << "): the distinct step numbers it held, in order" << first_seen;
        EXPECT_EQ(life.open, life.routine == "root's creation") << "frame #" << i << ", " << life.routine << ": still on the stack after make returned";
    }
}

TEST(ShippedProgram, EveryRecordIsWholeAtEveryInstant)
{
    MakeTrace const& trace = trace_of_make();
    std::size_t const shown = 30;
    std::string text;
    for (std::size_t i = 0; i < trace.faults.size() && i < shown; ++i)
        text += trace.faults[i] + "\n";
    EXPECT_TRUE(trace.faults.empty()) << trace.faults.size() << " faults at instants with no stack change under way; the first:\n" << text;
}

std::string first_difference(std::string const& expected, std::string const& seen)
{
    std::size_t line = 1, start = 0;
    for (std::size_t i = 0; i < std::min(expected.size(), seen.size()) && expected[i] == seen[i]; ++i)
        if (expected[i] == '\n') {
            ++line;
            start = i + 1;
        }
    auto const line_of = [start](std::string const& text) { return text.substr(start, text.find('\n', start) - start); };
    return "line " + std::to_string(line) + ": expected \"" + line_of(expected) + "\", seen \"" + line_of(seen) + "\"";
}

// How a run reaches an instruction of make's run fast: a breakpoint at the last instruction
// before it, in the program's own code (a library's lies elsewhere in each run), arrived at for
// the `arrival`-th time, then single steps.
struct Approach {
    std::size_t anchor;
    std::size_t arrival;
};

std::vector<Approach> approaches(std::vector<Instant> const& instants)
{
    std::vector<Approach> result;
    std::map<std::uint64_t, std::size_t> arrivals;
    Approach last { 0, 1 }; // make's first instruction
    for (std::size_t index = 0; index < instants.size(); ++index) {
        std::uint64_t const address = instants[index].address;
        bool const arrives = index == 0 || instants[index - 1].address != address; // a rep instruction steps in place
        if (arrives && instants[index].place.empty())
            last = { index, ++arrivals[address] };
        result.push_back(last);
    }
    return result;
}

// SIGINT before the instruction `index` of make's run; the run's own stacks give the report
// it must leave. Empty when all is right.
std::string run_with_sigint_at(std::size_t index, std::vector<Instant> const& instants, Approach const& approach)
{
    RunDirectory directory;
    Tracee tracee(program, directory.working(), program_environment());
    tracee.run_to(make_address());
    tracee.run_to(instants[approach.anchor].address, approach.arrival);
    for (std::size_t i = approach.anchor; i < index; ++i)
        if (!tracee.step())
            return "the program ended before the instruction";
    ProgramView view(tracee, symbols());
    Instant const reached = instant_of(tracee, view);
    if (reached.address != instants[index].address && (reached.place.empty() || reached.place != instants[index].place))
        return "the run took another path: it reached " + place_text(reached);

    std::string expected;
    std::string held;
    if (view.signal_hold_depth() == 0) {
        expected = expected_signal_report(view.state(), view, "SIGINT");
        tracee.detach(SIGINT);
    } else { // Delivered now, it must wait for the change to finish.
        bool running = tracee.step(SIGINT);
        std::size_t steps = 0;
        while (running && view.signal_hold_depth() != 0 && steps++ < change_limit)
            running = tracee.step();
        if (!running)
            return "the run ended before the change was finished, with "
                + status_text(tracee.wait_for_end(1)) + "; standard error:\n" + read_file(directory.working() + "/stderr");
        if (steps >= change_limit)
            return "the change did not finish within " + std::to_string(change_limit) + " instructions of the signal";
        held = " (held back until " + place_text(instant_of(tracee, view)) + ")";
        expected = expected_signal_report(view.state(), view, "SIGINT");
        tracee.detach(0);
    }
    int const status = tracee.wait_for_end(30);
    std::string const err = read_file(directory.working() + "/stderr");
    std::string faults;
    if (status_text(status) != "exit status 1")
        faults += "ended with " + status_text(status) + ", expected exit status 1\n";
    if (!read_file(directory.working() + "/stdout").empty())
        faults += "wrote to standard output\n";
    if (err != expected)
        faults += "standard error is not the report of that instant" + held + ", " + first_difference(expected, err) + "\n--- expected:"
            + expected + "--- seen:" + err;
    else if (read_file(directory.working() + "/exception_trace.log") != err)
        faults += "exception_trace.log differs from standard error:\n" + read_file(directory.working() + "/exception_trace.log");
    return faults;
}

std::size_t job_count()
{
    if (char const* jobs = std::getenv("MERIDOR_TRACE_JOBS"); jobs && std::atoi(jobs) > 0)
        return std::size_t(std::atoi(jobs));
    return std::max(1u, std::thread::hardware_concurrency());
}

TEST(ShippedProgram, SigintAtEveryInstructionOfMakeLeavesTheReportOfThatInstant)
{
    std::vector<Instant> const& instants = trace_of_make().instants;
    std::vector<Approach> const ways = approaches(instants);
    std::vector<std::string> outcomes(instants.size());
    std::atomic<std::size_t> next { 0 };
    std::vector<std::thread> workers;
    for (std::size_t job = 0; job < job_count(); ++job)
        workers.emplace_back([&] { // Each worker traces its own runs: ptrace binds a tracee to the thread that forked it.
            for (std::size_t index; (index = next++) < instants.size();) {
                try {
                    outcomes[index] = run_with_sigint_at(index, instants, ways[index]);
                } catch (std::exception const& error) {
                    outcomes[index] = error.what();
                }
            }
        });
    for (std::thread& worker : workers)
        worker.join();

    std::size_t failed = 0;
    std::string shown;
    for (std::size_t index = 0; index < outcomes.size(); ++index) {
        if (outcomes[index].empty())
            continue;
        if (++failed <= 5)
            shown += "SIGINT before " + instruction_text(index, instants[index])
                + (instants[index].hold_depth ? ", inside a stack change" : "") + ":\n" + outcomes[index] + "\n";
    }
    EXPECT_EQ(failed, 0u) << "of " << outcomes.size() << " runs, one for each instruction; the first:\n" << shown;
}

} // namespace
} // namespace meridor::testing
