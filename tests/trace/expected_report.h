#pragma once

#include <string>

#include "tests/trace/program_view.h"

namespace meridor::testing {

// The failure report that a signal must leave when it is handled with the stacks in `state`:
// the signal's entry in the name of the top frame, one "Routine failure." entry for each frame,
// innermost first, at the step it holds, and last the root's creation. Class names come from
// the program's class table, addresses from the records.
std::string expected_signal_report(ProgramState const& state, ProgramView const& view, std::string const& signal_name);

} // namespace meridor::testing
