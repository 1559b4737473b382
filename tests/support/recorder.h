#pragma once

#include <string>
#include <vector>

#include "runtime/local_stack.h"
#include "runtime/probe.h"

namespace meridor::testing {

// What the probes saw, as plain values a test can compare, with the state of local_stack and the
// signal hold at that moment. For frame_pushed, `step` is the step number that the new frame shows.
struct Seen {
    probe::Event event;
    int kind;
    std::string name;
    DynamicType origin;
    Reference target;
    int step;
    unsigned flag;
    Reference** local_top;
    LocalChunk const* local_chunk;
    Reference top_local; // The reference in the variable behind the top entry; void when the chunk holds none.
    int signal_hold_depth;
};

// Records every probe event while it lives; one at a time.
class Recorder {
public:
    Recorder();
    ~Recorder();
    Recorder(Recorder const&) = delete;
    Recorder& operator=(Recorder const&) = delete;

    std::vector<Seen> const& seen() const { return m_seen; }
    std::vector<Seen> of(probe::Event event) const;
    // The step numbers written, in order, into frames of the named routine.
    std::vector<int> steps_of(std::string const& routine) const;
    void clear() { m_seen.clear(); }

private:
    static void observe(probe::Observation const& observation);
    std::vector<Seen> m_seen;
};

} // namespace meridor::testing
