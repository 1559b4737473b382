/*
 * Copies each probe observation, with the state of local_stack and the signal hold, into the live
 * Recorder's list. The probe takes a plain function, so the static observe reaches the object
 * through `active`.
 */
#include "tests/support/recorder.h"

#include "runtime/record_stack.h"
#include "runtime/signal_hold.h"
#include "tests/support/stack_access.h"

namespace meridor::testing {

namespace {
Recorder* active = nullptr;
}

Recorder::Recorder()
{
    active = this;
    probe::observer = &Recorder::observe;
}

Recorder::~Recorder()
{
    probe::observer = nullptr;
    active = nullptr;
}

void Recorder::observe(probe::Observation const& o)
{
    if (!active)
        return;
    int step = o.step;
    // Here the step comes from the new top frame, not from the observation.
    if (o.event == probe::Event::frame_pushed)
        step = top_call_frame()->step;
    // `top` points one past the last entry, so in an empty chunk top[-1] would lie before the
    // first entry.
    bool const holds_entry = local_stack.current && local_stack.top != local_stack.current->entries();
    Reference const top_local = holds_entry ? *local_stack.top[-1] : nullptr;
    active->m_seen.push_back(Seen { o.event, o.kind, o.name ? o.name : "", o.origin, o.target, step, o.flag,
        local_stack.top, local_stack.current, top_local, signal_hold_depth.load() });
}

std::vector<Seen> Recorder::of(probe::Event event) const
{
    std::vector<Seen> found;
    for (Seen const& s : m_seen)
        if (s.event == event)
            found.push_back(s);
    return found;
}

std::vector<int> Recorder::steps_of(std::string const& routine) const
{
    std::vector<int> steps;
    for (Seen const& s : m_seen)
        if (s.event == probe::Event::step && s.name == routine)
            steps.push_back(s.step);
    return steps;
}

} // namespace meridor::testing
