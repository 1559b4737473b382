#pragma once

// Test points. The program's own build compiles every probe away; the build that tests link
// (MERIDOR_PROBES=1) reports each event to one observer, which the test installs.

#include <cstdint>

#include "runtime/object.h"

namespace meridor::probe {

enum class Event : std::uint8_t {
    frame_pushed,    // name, origin, target
    step,            // step: the number written into the top routine's frame
    clause_pushed,   // kind, name (the tag), target (the object, for an invariant clause)
    record_popped,   // kind of the record removed; flag: evaluating_contract at the pop
    violation,       // kind of the false clause; flag: evaluating_contract at the raise
    entry_values,    // flag: evaluating_contract while the entry values are read
    invariant_run,   // name: the class whose invariant routine runs; target: the object
    stack_change,    // inside a held-back change of a stack; name: the operation
    report_written,  // name: the destination just written ("stderr" or "log")
};

struct Observation {
    Event event;
    std::uint8_t kind = 0;
    char const* name = nullptr;
    DynamicType origin = 0;
    Reference target = nullptr;
    std::int32_t step = 0;
    std::uint32_t flag = 0;
};

using Observer = void (*)(Observation const&);
// Asked before the run-time takes memory for a stack chunk, the visited table or a heap space:
// true refuses the allocation, as if the machine had no memory left.
using AllocationGate = bool (*)(char const* what);

#if MERIDOR_PROBES
extern Observer observer;
extern AllocationGate allocation_gate;
inline void notify(Observation const& observation)
{
    if (observer)
        observer(observation);
}
inline bool refuses(char const* what) { return allocation_gate && allocation_gate(what); }
#else
inline bool refuses(char const*) { return false; }
#endif

} // namespace meridor::probe

#if MERIDOR_PROBES
#define MERIDOR_PROBE(...) ::meridor::probe::notify(::meridor::probe::Observation { __VA_ARGS__ })
#else
#define MERIDOR_PROBE(...) ((void)0)
#endif
