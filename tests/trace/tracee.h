#pragma once

#include <sys/types.h>
#include <sys/user.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace meridor::testing {

// A program run under ptrace by this process. Only the thread that made the object may drive it:
// the kernel takes the thread that forked a tracee for its tracer.
class Tracee {
public:
    // Starts `program` in `directory`, its standard output and error going to the files "stdout"
    // and "stderr" there, and stops it before its first instruction. Throws std::runtime_error,
    // naming the cause, when the process cannot be started or the kernel refuses to trace it.
    Tracee(std::string const& program, std::string const& directory, std::vector<std::string> const& environment);
    ~Tracee(); // Kills the process if it is still there.
    Tracee(Tracee const&) = delete;
    Tracee& operator=(Tracee const&) = delete;

    // Runs on, by a breakpoint, until the instruction at `address` is about to execute for the
    // `arrival`-th time from here; the instruction it stands at now counts as the first.
    void run_to(std::uint64_t address, std::size_t arrival = 1);
    // Executes one instruction; with a signal, delivers it first, so that its handler's first
    // instruction is the next stop. False when the process ended instead of stopping.
    bool step(int signal = 0);
    // Lets the process run on untraced, delivering `signal` (0: none) as it resumes.
    void detach(int signal);
    // Waits for the process to end and returns its wait status; kills it and throws after `seconds`.
    int wait_for_end(int seconds);

    std::uint64_t instruction_pointer() const { return m_registers.rip; }
    std::uint64_t stack_pointer() const { return m_registers.rsp; }

    void read(std::uint64_t address, void* into, std::size_t size) const;
    template <typename T>
    T read(std::uint64_t address) const
    {
        T value;
        read(address, &value, sizeof value);
        return value;
    }
    // A zero-terminated text of at most `limit` characters.
    std::string read_text(std::uint64_t address, std::size_t limit = 256) const;
    // "file+0x..." for an address in a mapped file (a shared library), from /proc; "" elsewhere.
    std::string place_of(std::uint64_t address) const;

private:
    void attach(std::string const& program, int report);
    void end_now();
    void wait_for_stop(char const* doing);

    pid_t m_pid = -1;
    bool m_ended = false;
    int m_end_status = 0;
    user_regs_struct m_registers {};
};

} // namespace meridor::testing
