#include "runtime/signals.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

#include "runtime/exceptions.h"
#include "runtime/failure_output.h"
#include "runtime/large_buffer.h"
#include "runtime/raw_writer.h"
#include "runtime/signal_hold.h"

namespace meridor {

std::atomic<int> signal_hold_depth { 0 };
std::atomic<int> held_signal { 0 };
static_assert(std::atomic<int>::is_always_lock_free); // Read and written by signal handlers.

namespace {

struct NamedSignal {
    int number;
    char const* name;
};

// Caught and ending the process by default; the real-time signals follow them.
constexpr NamedSignal ending_signals[] = { { SIGHUP, "SIGHUP" }, { SIGINT, "SIGINT" }, { SIGQUIT, "SIGQUIT" },
    { SIGTRAP, "SIGTRAP" }, { SIGABRT, "SIGABRT" }, { SIGUSR1, "SIGUSR1" }, { SIGUSR2, "SIGUSR2" },
    { SIGPIPE, "SIGPIPE" }, { SIGALRM, "SIGALRM" }, { SIGTERM, "SIGTERM" },
#ifdef SIGSTKFLT
    { SIGSTKFLT, "SIGSTKFLT" },
#endif
    { SIGXCPU, "SIGXCPU" }, { SIGXFSZ, "SIGXFSZ" }, { SIGVTALRM, "SIGVTALRM" }, { SIGPROF, "SIGPROF" },
    { SIGIO, "SIGIO" },
#ifdef SIGPWR
    { SIGPWR, "SIGPWR" },
#endif
    { SIGSYS, "SIGSYS" } };
constexpr NamedSignal fault_signals[] = { { SIGSEGV, "SIGSEGV" }, { SIGBUS, "SIGBUS" }, { SIGFPE, "SIGFPE" }, { SIGILL, "SIGILL" } };

template <typename Visitor>
void for_each_ending_signal(Visitor&& visit)
{
    for (NamedSignal const& s : ending_signals)
        visit(s.number);
    for (int number = SIGRTMIN; number <= SIGRTMAX; ++number)
        visit(number);
}

// A real-time signal's name, as a shell lists them ("SIGRTMIN+1", "SIGRTMAX-2"): their numbers
// are known only at run time. Written when a report needs it, which happens once in a run: a
// run that no such signal ends does not pay for naming them.
char realtime_name[16];

char const* name_realtime_signal(int signal_number)
{
    int const count = SIGRTMAX - SIGRTMIN + 1;
    int const offset = signal_number - SIGRTMIN;
    bool const after_min = offset <= (count - 1) / 2;
    int const distance = after_min ? offset : count - 1 - offset;
    RawWriter out(realtime_name, sizeof realtime_name - 1);
    out.text(after_min ? "SIGRTMIN" : "SIGRTMAX");
    if (distance > 0)
        out.put(after_min ? '+' : '-').decimal(std::uint64_t(distance));
    realtime_name[out.size()] = '\0';
    return realtime_name;
}

// The ending signals that have our handler; unblocked when start-up ends its hold.
sigset_t installed_ending_signals;
// A fault signal ignored at start: only a processor's fault of that kind is reported.
sigset_t faults_ignored_at_start;

bool ignored(struct sigaction const& action) { return !(action.sa_flags & SA_SIGINFO) && action.sa_handler == SIG_IGN; }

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

// A fault that the processor raised is never held back: the code that faulted cannot go on. The
// same signal sent by a process (kill, sigqueue, tgkill: si_code 0 or less) ends the run as an
// interrupt does, held back while a stack is being changed.
void on_fault(int signal_number, siginfo_t* info, void*)
{
    if (info && info->si_code <= 0) {
        if (!sigismember(&faults_ignored_at_start, signal_number))
            on_ending_signal(signal_number);
        return;
    }
    if (in_failure_path())
        _exit(exit_status::failure_in_failure);
    raise_signal_exception(signal_number);
}

// In the program's own zero pages: untouched until a fault needs it, and no call to map it.
alignas(64) std::byte alternate_stack[alternate_stack_size] MERIDOR_LARGE_BUFFER;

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

} // namespace

void install_signal_handlers()
{
    prepare_alternate_stack();
    sigset_t all;
    sigemptyset(&all);
    for_each_ending_signal([&](int signal_number) { sigaddset(&all, signal_number); });
    sigset_t blocked_at_start;
    ::sigprocmask(SIG_BLOCK, &all, &blocked_at_start); // No stack to report on yet.

    struct sigaction action {};
    action.sa_handler = on_ending_signal;
    action.sa_flags = SA_NODEFER | SA_ONSTACK | SA_RESTART;
    sigemptyset(&action.sa_mask); // Nothing blocked inside: a fault there must still arrive.
    sigemptyset(&installed_ending_signals);
    sigset_t unblock_now; // What is left alone is left as it was found, blocked or not.
    sigemptyset(&unblock_now);
    auto leave_alone = [&](int signal_number) {
        if (!sigismember(&blocked_at_start, signal_number))
            sigaddset(&unblock_now, signal_number);
    };
    for_each_ending_signal([&](int signal_number) {
        struct sigaction at_start {};
        if (::sigaction(signal_number, &action, &at_start) != 0) {
            leave_alone(signal_number); // Reserved by the surroundings.
        } else if (ignored(at_start)) {
            // Ignored when the program started, as a shell leaves a background job: stays so.
            // Blocked meanwhile, so no signal met our handler.
            ::sigaction(signal_number, &at_start, nullptr);
            leave_alone(signal_number);
        } else {
            sigaddset(&installed_ending_signals, signal_number);
        }
    });
    if (!sigisemptyset(&unblock_now))
        ::sigprocmask(SIG_UNBLOCK, &unblock_now, nullptr);
}

void unblock_ending_signals() { ::sigprocmask(SIG_UNBLOCK, &installed_ending_signals, nullptr); }

void install_fault_filter()
{
    prepare_alternate_stack();
    struct sigaction action {};
    action.sa_sigaction = on_fault;
    action.sa_flags = SA_SIGINFO | SA_NODEFER | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    sigset_t to_unblock;
    sigemptyset(&to_unblock);
    sigemptyset(&faults_ignored_at_start);
    // Even when ignored at start: an ignored or blocked fault kills the process without a word.
    for (NamedSignal const& fault : fault_signals) {
        struct sigaction at_start {};
        if (::sigaction(fault.number, nullptr, &at_start) == 0 && ignored(at_start))
            sigaddset(&faults_ignored_at_start, fault.number);
        if (::sigaction(fault.number, &action, nullptr) == 0)
            sigaddset(&to_unblock, fault.number);
    }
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
    for (NamedSignal const& s : ending_signals)
        if (s.number == signal_number)
            return s.name;
    for (NamedSignal const& s : fault_signals)
        if (s.number == signal_number)
            return s.name;
    if (signal_number >= SIGRTMIN && signal_number <= SIGRTMAX)
        return name_realtime_signal(signal_number);
    return "unknown signal";
}

} // namespace meridor
