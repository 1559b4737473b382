// The program with its probes on, and one test policy from MERIDOR_FIXTURE:
//   spoil:<routine>:<step>:<make step>   when <routine> writes <step> while make is at <make step>,
//                                        bump the target's hour (step 4 of set) or minute (others),
//                                        so that the clause checked next is false
//   signal:<SIGNAME>:<event>:<name>:<make step>
//                                        raise the signal at the first probe event of that kind
//                                        ("step", "stack_change", "report_written") whose name is
//                                        <name>, once make is at <make step> (0: any)
//   refuse:<kind>:<n>[:<free records>]   refuse the run-time's <n>th allocation of that kind ("heap
//                                        space", "record chunk", "local chunk", "visited table", or
//                                        "any" for all of them counted together) and every one after;
//                                        with <free records> (1 to 400), the run starts with only so
//                                        many places free in record_stack's first chunk, the others
//                                        taken by clause records beneath the outermost frame, which
//                                        no report reads, so that make's records reach the next chunk
// Under every policy, a report finds both stacks whole, or the run ends with status 96 and one line
// saying what is broken; a policy it cannot read ends it with status 99 before anything runs.
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/program.h"
#include "clock/time_of_day.h"
#include "runtime/probe.h"
#include "runtime/record_stack.h"
#include "tests/support/allocation_refusal.h"
#include "tests/support/signal_names.h"
#include "tests/support/stack_access.h"
#include "tests/support/test_classes.h"

namespace {

using meridor::probe::Event;
using meridor::probe::Observation;

constexpr int stacks_broken = 96;
constexpr int bad_policy = 99;

std::vector<std::string> fields;
int make_step = 0;
bool done = false;

std::string field(std::size_t i) { return i < fields.size() ? fields[i] : std::string(); }

Event event_named(std::string const& name)
{
    if (name == "stack_change") return Event::stack_change;
    if (name == "report_written") return Event::report_written;
    return Event::step;
}

// Inside the failure path, perhaps in a signal handler: plain writes only.
[[noreturn]] void end_with_broken_stacks(char const* fault)
{
    for (char const* part : { "probed_meridor: the report found the stacks broken: ", fault, "\n" })
        (void)!::write(STDERR_FILENO, part, std::strlen(part));
    _exit(stacks_broken);
}

void observe(Observation const& seen)
{
    if (seen.event == Event::report_written && std::strcmp(seen.name, "log") == 0) {
        if (char const* fault = meridor::stack_fault())
            end_with_broken_stacks(fault);
    }
    if (seen.event == Event::step && seen.name && std::strcmp(seen.name, "make") == 0)
        make_step = seen.step;
    if (done)
        return;
    if (field(0) == "spoil") {
        if (seen.event == Event::step && seen.name == field(1) && seen.step == std::atoi(field(2).c_str())
            && make_step == std::atoi(field(3).c_str())) {
            done = true;
            meridor::TimeOfDay& time = meridor::time_of(seen.target);
            if (field(1) == "set" && seen.step == 4)
                time.hour = meridor::successor(time.hour);
            else
                time.minute = meridor::successor(time.minute);
        }
    } else if (field(0) == "signal") {
        int wanted_step = std::atoi(field(4).c_str());
        if (seen.event == event_named(field(2)) && seen.name && seen.name == field(3)
            && (wanted_step == 0 || make_step == wanted_step)) {
            done = true;
            std::raise(meridor::testing::signal_named(field(1).c_str()));
        }
    }
}

// A whole number from 1 to `most`, else 0.
std::size_t count_in(std::string const& text, std::size_t most)
{
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
        return 0;
    std::size_t const count = std::size_t(std::atol(text.c_str()));
    return count <= most ? count : 0;
}

// Sets up refuse:<kind>:<n>[:<free records>]; false when the policy cannot be read.
bool refuse_as_told()
{
    std::string const& kind = field(1);
    std::size_t const from = count_in(field(2), 999999999);
    if (fields.size() < 3 || fields.size() > 4 || from == 0)
        return false;
    if (fields.size() == 4) {
        std::size_t const free_records = count_in(field(3), meridor::record_chunk_size);
        if (free_records == 0)
            return false;
        meridor::testing::fill_records_to_room(free_records);
    }
    if (kind == "any") {
        meridor::testing::refuse_allocations(nullptr, from);
        return true;
    }
    for (char const* known : meridor::testing::allocation_kinds) {
        if (kind == known) {
            meridor::testing::refuse_allocations(known, from);
            return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (char const* policy = std::getenv("MERIDOR_FIXTURE")) {
        std::string text = policy;
        for (std::size_t start = 0;;) {
            std::size_t colon = text.find(':', start);
            fields.push_back(text.substr(start, colon - start));
            if (colon == std::string::npos)
                break;
            start = colon + 1;
        }
        bool const known = field(0) == "spoil" || field(0) == "signal" || (field(0) == "refuse" && refuse_as_told());
        if (!known)
            return bad_policy;
        meridor::probe::observer = &observe;
    }
    return meridor::run_program(argc, argv, meridor::meridor_program());
}
