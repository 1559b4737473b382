// Placeholder until this part of the run-time lands; it keeps the build linking.
#include "runtime/signals.h"
#include "runtime/signal_hold.h"
namespace meridor {
std::atomic<int> signal_hold_depth { 0 };
std::atomic<int> held_signal { 0 };
void deliver_held_signal() { }
void install_signal_handlers() { }
void install_fault_filter() { }
char const* signal_name(int) { return "signal"; }
}
