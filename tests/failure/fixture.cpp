// A small program on the run-time, started by the failure tests. It starts the run-time as the
// program does, on the tests' own class table and routines (the test kit), with objects laid
// out in place, and then fails as its arguments say:
//
//   failure_fixture SCENARIO [ARGUMENT] [--writer=ACTION] [--resume=fatal] [--wait-stdin]
//                   [--send=SIGNAL] [--by=raise|kill|sigqueue|fault]
//
// A signal is named as the report names it (SIGINT) or by its number.
// Every test policy lives here, behind the run-time's probes: the run-time knows nothing of it.

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "runtime/class_table.h"
#include "runtime/console.h"
#include "runtime/exceptions.h"
#include "runtime/failure_output.h"
#include "runtime/invariants.h"
#include "runtime/local_stack.h"
#include "runtime/probe.h"
#include "runtime/record_stack.h"
#include "runtime/root_stack.h"
#include "runtime/routine.h"
#include "runtime/signal_hold.h"
#include "runtime/signals.h"
#include "tests/support/signal_names.h"
#include "tests/support/test_classes.h"

namespace {

using namespace meridor;
using namespace meridor::testing;

constexpr int setup_failed = 97;
constexpr int not_held = 98;
constexpr int bad_arguments = 99;

// The run's objects, laid out in place: the heap plays no part in these failures.
ValueBlock<8> root_block {};
ValueBlock<8> dial_block {};       // a CLOCK
ValueBlock<8> referenced_block {}; // a CLOCK_HEIR, whose routines are CLOCK's

struct Options {
    char const* scenario = "normal";
    char const* argument = "-";
    char const* in_writer = nullptr; // what to do once the report is in the log
    bool fatal_in_resume = false;
    bool wait_for_input = false;
    char const* held_signal_name = "SIGINT"; // what a held-back stack change receives
    char const* sent_by = "raise";
} options;

bool is(char const* a, char const* b) { return std::strcmp(a, b) == 0; }

int signal_by_name(char const* name)
{
    int const number = testing::signal_named(name);
    if (number == 0)
        _exit(bad_arguments);
    return number;
}

// Real faults, not raised signals: the handler must cope with what the machine does.
__attribute__((no_sanitize("address", "undefined"))) void fault(int signal_number)
{
    switch (signal_number) {
    case SIGSEGV: {
        int volatile* volatile nowhere = nullptr;
        *nowhere = 1;
        break;
    }
    case SIGFPE: {
        int volatile dividend = 1, zero = 0; // Both unknown, so a real division is made.
        int volatile quotient = dividend / zero;
        (void)quotient;
        break;
    }
    case SIGILL: __builtin_trap();
    case SIGBUS: {
        // A page of a file that has shrunk to nothing.
        long const page = sysconf(_SC_PAGESIZE);
        int fd = memfd_create("fixture", 0);
        if (fd < 0 || ftruncate(fd, page) != 0)
            _exit(setup_failed);
        auto* mapped = static_cast<char volatile*>(mmap(nullptr, std::size_t(page), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
        if (mapped == MAP_FAILED || ftruncate(fd, 0) != 0)
            _exit(setup_failed);
        mapped[0] = 1;
        break;
    }
    }
    _exit(setup_failed); // The fault did not happen.
}

// What the fixture's observer does, at most once, inside a held-back stack change.
char const* held_change = nullptr;

void act_in_writer()
{
    char const* action = options.in_writer;
    options.in_writer = nullptr;
    if (is(action, "fault"))
        fault(SIGSEGV);
    else if (is(action, "panic"))
        panic("second panic");
    else if (is(action, "fatal"))
        fatal_error("fatal error after a failure");
    else
        raise(signal_by_name(action));
}

// Sends the signal as the options say: from another process (si_code SI_USER), queued (SI_QUEUE),
// raised by the thread (SI_TKILL), or as a fault of the processor.
void send(int signal_number)
{
    char const* by = options.sent_by;
    if (is(by, "kill")) {
        pid_t const parent = getpid();
        pid_t const child = fork();
        if (child == 0)
            _exit(kill(parent, signal_number) == 0 ? 0 : setup_failed);
        int status = 0;
        pid_t waited;
        do
            waited = waitpid(child, &status, 0);
        while (waited < 0 && errno == EINTR);
        if (waited != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            _exit(setup_failed);
    } else if (is(by, "sigqueue")) {
        sigqueue(getpid(), signal_number, sigval {});
    } else if (is(by, "fault")) {
        fault(signal_number);
    } else {
        raise(signal_number);
    }
}

void observe(probe::Observation const& seen)
{
    if (seen.event == probe::Event::stack_change && held_change && is(seen.name, held_change)) {
        held_change = nullptr;
        int const sent = signal_by_name(options.held_signal_name);
        send(sent);
        if (held_signal.load() != sent) // Had it not been held, the report would be out by now.
            _exit(not_held);
    }
    // Between the two copies: whatever happens now must cost the second.
    if (seen.event == probe::Event::report_written && options.in_writer && is(seen.name, "log"))
        act_in_writer();
}

// A routine with a precondition that always holds and nothing else.
void pushed(Reference target)
{
    Reference current = target;
    Routine routine("pushed", clock_type, &current);
    if (routine.checks_contracts())
        routine.require(1, "always", [] { return true; });
    routine.end(2);
}

// `depth` routines deep, then a false precondition when asked for; below 0, without end.
void descend(Reference target, int depth, bool fail_at_bottom)
{
    Reference current = target;
    Routine routine("descend", clock_type, &current);
    char volatile room[256]; // Uses the machine stack up faster.
    room[0] = 0;
    routine.step(1);
    if (depth != 0)
        descend(current, depth - 1, fail_at_bottom);
    else if (fail_at_bottom)
        set(current, -1, 0);
    routine.end(2 + room[0]);
}

// Where a signal or a fault is to arrive: inside a routine, at its step 1.
void act(Reference target)
{
    Reference current = target;
    Routine routine("act", clock_type, &current);
    routine.step(1);
    if (is(options.scenario, "signal"))
        raise(signal_by_name(options.argument));
    else if (is(options.scenario, "fault"))
        fault(signal_by_name(options.argument));
    else if (is(options.scenario, "out_of_locals"))
        extend_local_stack(1001);
    routine.end(2);
}

void hold_signal_in(Reference dial)
{
    char const* change = options.argument;
    // A clause that holds has its record pushed only where it would open a new chunk: the record
    // stack is padded with clause records, which no report shows.
    if (is(change, "push_invariant_clause"))
        fill_records_to_room(0);
    else if (is(change, "push_contract_clause"))
        fill_records_to_room(1); // The frame takes the last place, the clause the next chunk.
    held_change = change;      // After the padding, which pushes clause records too.
    if (is(change, "push_invariant_clause"))
        check_invariants(dial, 1);
    else if (is(change, "advance_record_stack"))
        descend(dial, int(record_chunk_size), false);
    else
        pushed(dial);
}

// Start-up is over: one byte on standard output says so, then the fixture waits for the end of
// standard input, while the test looks at the process from outside.
void pause_after_start_up()
{
    char const ready = '.';
    if (write(STDOUT_FILENO, &ready, 1) != 1)
        _exit(setup_failed);
    char ignored;
    while (read(STDIN_FILENO, &ignored, 1) > 0) {
    }
}

void make(Reference root)
{
    char const* scenario = options.scenario;
    Reference current = root;
    Reference dial = nullptr;
    Reference referenced = nullptr;
    Routine routine("make", root_type, &dial, &referenced, &current);
    routine.step(1);
    if (routine.checks_contracts())
        check_invariants(dial_block.reference(), 1);
    dial = dial_block.reference();
    routine.step(2);
    set(dial, 12, 30);
    routine.step(3);
    if (is(scenario, "invariant"))
        time_of(referenced_block.reference()).hour = 99;
    if (routine.checks_contracts())
        check_invariants(referenced_block.reference(), 1);
    referenced = referenced_block.reference();
    routine.step(4);
    faults.set_minute_error = is(scenario, "postcondition") ? 1 : 0;
    set(referenced, is(scenario, "precondition") ? 24 : 12, 30);
    routine.step(5);
    if (is(scenario, "deep"))
        descend(dial, 100, true);
    else if (is(scenario, "overflow"))
        descend(dial, -1, false);
    else if (is(scenario, "held"))
        hold_signal_in(dial);
    else if (is(scenario, "pause"))
        pause_after_start_up();
    else if (!is(scenario, "normal"))
        act(dial);
    routine.end(6);
}

void fatal_in_clean_up(ExceptionTrace const&) { fatal_error("clean-up failed"); }

void parse(int argc, char** argv)
{
    int positional = 0;
    for (int i = 1; i < argc; ++i) {
        char const* a = argv[i];
        if (std::strncmp(a, "--writer=", 9) == 0)
            options.in_writer = a + 9;
        else if (is(a, "--resume=fatal"))
            options.fatal_in_resume = true;
        else if (is(a, "--wait-stdin"))
            options.wait_for_input = true;
        else if (std::strncmp(a, "--send=", 7) == 0)
            options.held_signal_name = a + 7;
        else if (std::strncmp(a, "--by=", 5) == 0)
            options.sent_by = a + 5;
        else if (positional++ == 0)
            options.scenario = a;
        else if (positional == 2)
            options.argument = a;
        else
            _exit(bad_arguments);
    }
}

} // namespace

int main(int argc, char** argv)
{
    parse(argc, argv);
    if (options.wait_for_input) { // Until the test lets every process of a group go at once.
        char ignored;
        while (read(STDIN_FILENO, &ignored, 1) > 0) {
        }
    }

    // The start-up, in the program's order.
    bind_standard_streams();
    program_name = "meridor";
    class_table = &test_class_table;
    install_signal_handlers();
    bool const small_locals = is(options.scenario, "held")
        && (is(options.argument, "extend_local_stack") || is(options.argument, "restore_local_stack"));
    if (!initialize_local_stack(small_locals ? 3 : default_first_local_chunk)) // 3: make's slots, exactly
        return setup_failed;
    CallFrame* outermost = push_call_frame("root's creation", root_type, nullptr, 0, 0, 0);
    outermost->resume_point = options.fatal_in_resume ? &fatal_in_clean_up : &report_and_exit;
    unblock_ending_signals();
    install_fault_filter();
    lay_out(root_block, root_type);
    lay_out(dial_block, clock_type);
    lay_out(referenced_block, clock_heir_type);
    root_object = root_block.reference();
    outermost->target = root_object;
    probe::observer = &observe;

    make(root_object);
    return 0;
}
