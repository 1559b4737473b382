#pragma once

#include <atomic>

#include "runtime/exceptions.h"

namespace meridor {

// While a stack is being changed, a signal that arrives is only noted; it is handled once the
// change is finished and the stack is whole again. Only the program's thread writes the depth.
// The held signal is stored by the signal handler, and taken and cleared in one exchange by the
// program's thread once the hold has ended. The handler runs on that same thread, so relaxed
// order with signal fences does.
extern std::atomic<int> signal_hold_depth;
extern std::atomic<int> held_signal; // 0 when none is waiting

// Raises the exception of the held signal; defined with the signal handlers.
void deliver_held_signal();

// A hold never starts inside another: each stack change takes one at its outermost operation,
// and the slow paths beneath it take none. So the hold is two stores, and a push never waits on
// the depth that the last one left. The probed build checks that no hold is open already.
class SignalHold {
public:
    SignalHold()
    {
#if MERIDOR_PROBES
        if (signal_hold_depth.load(std::memory_order_relaxed) != 0)
            panic("signal hold inside another");
#endif
        signal_hold_depth.store(1, std::memory_order_relaxed);
        std::atomic_signal_fence(std::memory_order_seq_cst);
    }
    ~SignalHold() // A held signal is raised here.
    {
        std::atomic_signal_fence(std::memory_order_seq_cst); // The change is complete before the hold ends.
        signal_hold_depth.store(0, std::memory_order_relaxed);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        if (held_signal.load(std::memory_order_relaxed) != 0) [[unlikely]]
            deliver_held_signal();
    }
    SignalHold(SignalHold const&) = delete;
    SignalHold& operator=(SignalHold const&) = delete;
};

} // namespace meridor
