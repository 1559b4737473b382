/*
 * Gives the two test hooks their storage, in probe builds only; null means nothing is observed or
 * refused.
 */
#include "runtime/probe.h"

namespace meridor::probe {

#if MERIDOR_PROBES
Observer observer = nullptr;
AllocationGate allocation_gate = nullptr;
#endif

} // namespace meridor::probe
