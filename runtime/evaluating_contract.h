#pragma once

#include <cstdint>

namespace meridor {

// The clause protocol's flag (runtime/clause_protocol.h), the only code that writes it: set from
// the push of a clause record until the routine has tested that clause, and while a routine reads
// its entry values. While it is set, a called routine evaluates no contract and saves no entry
// value. Either 0 or all ones.
extern std::uint32_t evaluating_contract;

inline constexpr std::uint32_t contract_clear = 0;
inline constexpr std::uint32_t contract_set = 0xFFFFFFFF;

} // namespace meridor
