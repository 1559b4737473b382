#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/local_stack.h"

namespace meridor {

// The run-time's own settings, read once at start from the environment. The program itself has
// no configuration.
struct Settings {
    std::uint64_t heap_limit = UINT64_MAX;                  // MERIDOR_HEAP_LIMIT: most bytes of objects, headers included
    std::size_t locals_chunk = default_first_local_chunk;   // MERIDOR_LOCALS_CHUNK: entries in local_stack's first chunk
    bool gc_stress = false;                                 // MERIDOR_GC_STRESS: collect before every allocation
    std::uint64_t timeout_seconds = 0;                      // MERIDOR_TIMEOUT: read, and used by nothing
};

extern Settings settings;

using EnvironmentLookup = char const* (*)(char const* name);

// Reads every setting through `lookup` (getenv at start-up). An unset variable gives its
// default. On a malformed or out-of-range value, writes into `message` (capacity bytes, NUL
// ended) one line without its line end that names `program` (as the failure report does), the
// variable, its value and what it accepts, and returns false; `result` is then left as it was.
bool read_settings(EnvironmentLookup lookup, char const* program, Settings& result, char* message, std::size_t capacity);

} // namespace meridor
