#include "tests/support/recorder.h"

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
    if (active)
        active->m_seen.push_back(Seen { o.event, o.kind, o.name ? o.name : "", o.origin, o.target, o.step, o.flag });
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
