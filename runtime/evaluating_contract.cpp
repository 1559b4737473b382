/*
 * Gives the flag its storage, clear before any clause runs.
 */
#include "runtime/evaluating_contract.h"

namespace meridor {

std::uint32_t evaluating_contract = contract_clear;

} // namespace meridor
