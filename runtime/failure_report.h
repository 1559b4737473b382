#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/exceptions.h"
#include "runtime/object.h"

namespace meridor {

// What the report's Effect column shows.
enum class Effect : std::uint8_t { fail, pass, retry, rescue, exit, bye, panic, fatal };

char const* effect_text(Effect effect);

// One entry of the failure report, recorded while unwinding, so that the report can be written
// later without reading the stacks again.
struct TraceEntry {
    ExceptionCode code;
    Effect effect;
    char const* routine;     // nullptr: blank
    std::int32_t step;       // shown as " @n" only when 1 or more
    char const* tag;         // nullptr: no tag
    Reference object;        // nullptr: the entry has no object
    DynamicType object_type; // from the object's header when recorded; -1 without an object
    DynamicType origin;      // the type the routine was written for; -1 when unknown
};

inline constexpr std::size_t trace_capacity = 64;

// The recorded exceptions, innermost first. When more entries come than fit, those after the
// first trace_capacity - 1 are counted in `omitted` and the last one is still kept.
struct ExceptionTrace {
    TraceEntry entries[trace_capacity];
    std::size_t count;
    std::size_t omitted;
    bool out_of_memory;
};

void add_trace_entry(ExceptionTrace& trace, TraceEntry const& entry, bool last);

// An entry for an object: reads its dynamic type from its header now.
TraceEntry trace_entry(ExceptionCode code, Effect effect, char const* routine, std::int32_t step, char const* tag,
    Reference object, DynamicType origin);

// Formats the whole failure report into `buffer` and returns its length; never writes past
// `capacity` (a report that does not fit is cut short). No heap, no stdio, no locks: safe
// inside a signal handler.
std::size_t format_failure_report(ExceptionTrace const& trace, char const* program_name, char* buffer, std::size_t capacity);

// Big enough for a full trace with the longest fields the layout allows.
inline constexpr std::size_t report_buffer_size = 192 * 1024;

} // namespace meridor
