#pragma once

#include <atomic>

namespace meridor {

// While a stack is being changed, a signal that arrives is only noted; it is handled once the
// outermost change is finished and the stack is whole again. Only the program's thread writes
// the depth and only the signal handler writes the held signal, so plain loads and stores do.
extern std::atomic<int> signal_hold_depth;
extern std::atomic<int> held_signal; // 0 when none is waiting

// Raises the exception of the held signal; defined with the signal handlers.
void deliver_held_signal();

class SignalHold {
public:
    SignalHold()
    {
        signal_hold_depth.store(signal_hold_depth.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        std::atomic_signal_fence(std::memory_order_seq_cst);
    }
    ~SignalHold() noexcept(false) // A held signal is raised here, and a resume point may throw.
    {
        std::atomic_signal_fence(std::memory_order_seq_cst); // The change is complete before the hold ends.
        int depth = signal_hold_depth.load(std::memory_order_relaxed) - 1;
        signal_hold_depth.store(depth, std::memory_order_relaxed);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        if (depth == 0 && held_signal.load(std::memory_order_relaxed) != 0) [[unlikely]]
            deliver_held_signal();
    }
    SignalHold(SignalHold const&) = delete;
    SignalHold& operator=(SignalHold const&) = delete;
};

// The hold of push_call_frame, which routines make on every call and which never starts inside
// another change: stores only, so that one push does not wait on the count the last one left.
class OutermostSignalHold {
public:
    OutermostSignalHold()
    {
        signal_hold_depth.store(1, std::memory_order_relaxed);
        std::atomic_signal_fence(std::memory_order_seq_cst);
    }
    ~OutermostSignalHold() noexcept(false)
    {
        std::atomic_signal_fence(std::memory_order_seq_cst);
        signal_hold_depth.store(0, std::memory_order_relaxed);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        if (held_signal.load(std::memory_order_relaxed) != 0) [[unlikely]]
            deliver_held_signal();
    }
    OutermostSignalHold(OutermostSignalHold const&) = delete;
    OutermostSignalHold& operator=(OutermostSignalHold const&) = delete;
};

} // namespace meridor
