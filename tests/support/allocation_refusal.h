#pragma once

// The run-time's allocations refused on demand, through the probes' allocation gate, as on a
// machine whose memory has run out: once refused, every later ask of that kind is refused too.

#include <cstddef>

namespace meridor::testing {

// What the gate is asked for, by the name it is asked with.
inline constexpr char const* allocation_kinds[] = { "heap space", "record chunk", "local chunk", "visited table" };

// Refuses the `from`th ask (1 the first) and every one after it, counting only the asks for
// `kind`, or every ask when `kind` is nullptr. Replaces any refusal before it.
void refuse_allocations(char const* kind, std::size_t from);

// The asks counted since the refusal was set, refused ones included.
std::size_t allocations_asked();

// Every allocation is granted again, and the gate is taken away.
void stop_refusing();

} // namespace meridor::testing
