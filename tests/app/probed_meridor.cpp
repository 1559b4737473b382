// The program with its probes on, and one test policy from MERIDOR_FIXTURE:
//   spoil:<routine>:<step>:<make step>   when <routine> writes <step> while make is at <make step>,
//                                        bump the target's hour (step 4 of set) or minute (others),
//                                        so that the clause checked next is false
//   signal:<SIGNAME>:<event>:<name>:<make step>
//                                        raise the signal at the first probe event of that kind
//                                        ("step", "stack_change", "report_written") whose name is
//                                        <name>, once make is at <make step> (0: any)
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/program.h"
#include "clock/time_of_day.h"
#include "runtime/probe.h"

namespace {

using meridor::probe::Event;
using meridor::probe::Observation;

std::vector<std::string> fields;
int make_step = 0;
bool done = false;

std::string field(std::size_t i) { return i < fields.size() ? fields[i] : std::string(); }

int signal_number(std::string const& name)
{
    if (name == "SIGINT") return SIGINT;
    if (name == "SIGTERM") return SIGTERM;
    if (name == "SIGHUP") return SIGHUP;
    if (name == "SIGQUIT") return SIGQUIT;
    return 0;
}

Event event_named(std::string const& name)
{
    if (name == "stack_change") return Event::stack_change;
    if (name == "report_written") return Event::report_written;
    return Event::step;
}

void observe(Observation const& seen)
{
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
            std::raise(signal_number(field(1)));
        }
    }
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
        meridor::probe::observer = &observe;
    }
    return meridor::run_program(argc, argv, meridor::meridor_program());
}
