#pragma once

#include <cstddef>

#include "runtime/exception_trace.h"

namespace meridor {

// Formats the whole failure report into `buffer` and returns its length; never writes past
// `capacity` (a report that does not fit is cut short). No heap, no stdio, no locks: safe
// inside a signal handler.
std::size_t format_failure_report(ExceptionTrace const& trace, char const* program_name, char* buffer, std::size_t capacity);

// Big enough for a full trace with the longest fields the layout allows.
inline constexpr std::size_t report_buffer_size = 192 * 1024;

} // namespace meridor
