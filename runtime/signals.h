#pragma once

namespace meridor {

// Signals that end a console program (interrupt, termination, hang-up, quit): an exception that
// nothing handles, held back while a stack is being changed. Signals ignored at start stay so.
void install_signal_handlers();

// Faults (segmentation, bus error, floating-point, illegal instruction), reported at once on an
// alternate signal stack, so that an exhausted machine stack still gets its report.
void install_fault_filter();

// The report's tag for a signal ("SIGINT", ...).
char const* signal_name(int signal_number);

} // namespace meridor
