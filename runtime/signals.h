#pragma once

namespace meridor {

// Every signal that a process may catch and whose default action ends it (interrupt,
// termination, hang-up, the user and real-time signals, timers, resource limits, a broken pipe,
// ...), faults aside: an exception that nothing handles, held back while a stack is being
// changed. Signals ignored at start stay so; stopping signals and those ignored by default keep
// their defaults. Setting up the stacks is a stack change too, so the handled signals stay
// blocked from here until unblock_ending_signals, once the outermost frame is pushed.
void install_signal_handlers();

// Ends the hold of start-up: a signal that arrived meanwhile is raised now.
void unblock_ending_signals();

// Faults (segmentation, bus error, floating-point, illegal instruction), reported at once on an
// alternate signal stack, so that an exhausted machine stack still gets its report. The same
// signal sent by a process is an ending signal like the others.
void install_fault_filter();

// The report's tag for a signal ("SIGINT", "SIGRTMIN+3", ...).
char const* signal_name(int signal_number);

} // namespace meridor
