#include "runtime/signals.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

#include "runtime/exceptions.h"
#include "runtime/failure_path.h"
#include "runtime/signal_hold.h"

namespace meridor {

std::atomic<int> signal_hold_depth { 0 };
std::atomic<int> held_signal { 0 };
static_assert(std::atomic<int>::is_always_lock_free); // Read and written by signal handlers.

namespace {

constexpr int ending_signals[] = { SIGINT, SIGTERM, SIGHUP, SIGQUIT };
constexpr int fault_signals[] = { SIGSEGV, SIGBUS, SIGFPE, SIGILL };

// Room for the whole failure path, report writer included, when the machine stack is exhausted.
constexpr std::size_t alternate_stack_size = 512 * 1024;

bool alternate_stack_ready = false;

[[noreturn]] void raise_signal_exception(int signal_number)
{
    raise_runtime_exception(ExceptionCode::signal, signal_name(signal_number));
}

// SA_NODEFER: a signal of the same kind inside the failure path re-enters here and ends the
// process with status 2, where a blocked one would wait or, for a fault, kill it.
void on_ending_signal(int signal_number)
{
    if (in_failure_path())
        _exit(exit_status::failure_in_failure);
    if (signal_hold_depth.load(std::memory_order_relaxed) > 0) {
        held_signal.store(signal_number, std::memory_order_relaxed); // A stack is mid-change.
        return;
    }
    raise_signal_exception(signal_number);
}

// Faults are never held back: the code that faulted cannot go on.
void on_fault(int signal_number, siginfo_t*, void*)
{
    if (in_failure_path())
        _exit(exit_status::failure_in_failure);
    raise_signal_exception(signal_number);
}

// In the program's own zero pages: untouched until a fault needs it, and no call to map it.
alignas(64) std::byte alternate_stack[alternate_stack_size];

void prepare_alternate_stack()
{
    if (alternate_stack_ready)
        return;
    void* memory = alternate_stack;
    std::size_t size = alternate_stack_size;
    if (std::size_t(SIGSTKSZ) * 4 > size) { // A machine with an uncommonly large signal frame.
        size = std::size_t(SIGSTKSZ) * 4;
        memory = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
        if (memory == MAP_FAILED)
            return; // Faults are then reported only while the machine stack has room.
    }
    stack_t stack {};
    stack.ss_sp = memory;
    stack.ss_size = size;
    if (::sigaltstack(&stack, nullptr) != 0)
        return;
    alternate_stack_ready = true;
}

void install(int signal_number, struct sigaction const& action, sigset_t& to_unblock)
{
    if (::sigaction(signal_number, &action, nullptr) == 0)
        sigaddset(&to_unblock, signal_number);
}

} // namespace

void install_signal_handlers()
{
    prepare_alternate_stack();
    struct sigaction action {};
    action.sa_handler = on_ending_signal;
    action.sa_flags = SA_NODEFER | SA_ONSTACK | SA_RESTART;
    sigemptyset(&action.sa_mask); // Nothing blocked inside: a fault there must still arrive.
    sigset_t to_unblock;
    sigemptyset(&to_unblock);
    for (int signal_number : ending_signals) {
        struct sigaction at_start {};
        if (::sigaction(signal_number, nullptr, &at_start) != 0)
            continue;
        if (!(at_start.sa_flags & SA_SIGINFO) && at_start.sa_handler == SIG_IGN)
            continue; // Ignored when the program started, as a shell leaves a background job.
        install(signal_number, action, to_unblock);
    }
    ::sigprocmask(SIG_UNBLOCK, &to_unblock, nullptr);
}

void install_fault_filter()
{
    prepare_alternate_stack();
    struct sigaction action {};
    action.sa_sigaction = on_fault;
    action.sa_flags = SA_SIGINFO | SA_NODEFER | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    sigset_t to_unblock;
    sigemptyset(&to_unblock);
    // Even when ignored at start: an ignored or blocked fault kills the process without a word.
    for (int signal_number : fault_signals)
        install(signal_number, action, to_unblock);
    ::sigprocmask(SIG_UNBLOCK, &to_unblock, nullptr);
}

void deliver_held_signal()
{
    int const signal_number = held_signal.exchange(0, std::memory_order_relaxed);
    if (signal_number != 0)
        raise_signal_exception(signal_number);
}

char const* signal_name(int signal_number)
{
    switch (signal_number) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    case SIGQUIT: return "SIGQUIT";
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGPIPE: return "SIGPIPE";
    case SIGABRT: return "SIGABRT";
    case SIGALRM: return "SIGALRM";
    case SIGUSR1: return "SIGUSR1";
    case SIGUSR2: return "SIGUSR2";
    case SIGTRAP: return "SIGTRAP";
    }
    return "unknown signal";
}

} // namespace meridor
