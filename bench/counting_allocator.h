#pragma once

#include <cstdint>

namespace meridor::bench {

// Every heap allocation the benchmark binary makes, through operator new or malloc.
std::uint64_t allocations();

} // namespace meridor::bench
