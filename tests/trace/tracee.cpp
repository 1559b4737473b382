#include "tests/trace/tracee.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace meridor::testing {

namespace {

std::runtime_error failure(std::string const& what, int error) { return std::runtime_error(what + ": " + std::strerror(error)); }

// What the child reports through the pipe when it cannot reach the program.
struct ChildFailure {
    char stage[48];
    int error;
};

[[noreturn]] void fail_in_child(int report, char const* stage)
{
    ChildFailure failure {};
    std::strncpy(failure.stage, stage, sizeof failure.stage - 1);
    failure.error = errno;
    (void)!::write(report, &failure, sizeof failure);
    _exit(127);
}

} // namespace

Tracee::Tracee(std::string const& program, std::string const& directory, std::vector<std::string> const& environment)
{
    std::string const out_path = directory + "/stdout";
    std::string const err_path = directory + "/stderr";
    std::vector<char*> argv { const_cast<char*>(program.c_str()), nullptr };
    std::vector<char*> envp;
    for (std::string const& item : environment)
        envp.push_back(const_cast<char*>(item.c_str()));
    envp.push_back(nullptr);

    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        throw failure("pipe2", errno);
    m_pid = ::fork();
    if (m_pid < 0) {
        int const error = errno;
        ::close(report[0]);
        ::close(report[1]);
        throw failure("fork", error);
    }
    if (m_pid == 0) { // Only async-signal-safe calls from here to the exec.
        int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC); // dup2 leaves the copies open across the exec
        int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (in < 0 || out < 0 || err < 0)
            fail_in_child(report[1], "open the standard streams");
        if (::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0)
            fail_in_child(report[1], "dup2");
        // What other threads of the harness opened stays out of the program (the pipe lasts to the exec).
        ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
        if (::chdir(directory.c_str()) != 0)
            fail_in_child(report[1], "chdir");
        if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
            fail_in_child(report[1], "ptrace(PTRACE_TRACEME)");
        ::execve(program.c_str(), argv.data(), envp.data());
        fail_in_child(report[1], "execve");
    }
    ::close(report[1]);
    try {
        attach(program, report[0]);
    } catch (...) {
        ::close(report[0]);
        end_now(); // The constructor did not finish, so no destructor will.
        throw;
    }
    ::close(report[0]);
}

void Tracee::attach(std::string const& program, int report)
{
    int status = 0;
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    m_ended = !WIFSTOPPED(status);
    ChildFailure child {};
    if (::read(report, &child, sizeof child) == ssize_t(sizeof child))
        throw failure("the traced child could not " + std::string(child.stage), child.error);
    if (m_ended || WSTOPSIG(status) != SIGTRAP)
        throw std::runtime_error(program + " did not stop at its start under ptrace (wait status " + std::to_string(status) + ")");
    // A tracee must not outlive a harness that dies.
    if (::ptrace(PTRACE_SETOPTIONS, m_pid, nullptr, reinterpret_cast<void*>(PTRACE_O_EXITKILL)) != 0)
        throw failure("ptrace(PTRACE_SETOPTIONS)", errno);
    if (::ptrace(PTRACE_GETREGS, m_pid, nullptr, &m_registers) != 0)
        throw failure("ptrace(PTRACE_GETREGS)", errno);
}

Tracee::~Tracee() { end_now(); }

void Tracee::end_now()
{
    if (m_pid > 0 && !m_ended) {
        ::kill(m_pid, SIGKILL);
        m_ended = true;
        int status;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
}

void Tracee::wait_for_stop(char const* doing)
{
    int status = 0;
    while (::waitpid(m_pid, &status, 0) < 0)
        if (errno != EINTR)
            throw failure(std::string("waitpid while ") + doing, errno);
    if (WIFEXITED(status) || WIFSIGNALED(status)) {
        m_ended = true;
        m_end_status = status;
        return;
    }
    if (WSTOPSIG(status) != SIGTRAP)
        throw std::runtime_error(std::string("the program stopped with signal ") + strsignal(WSTOPSIG(status)) + " while " + doing);
    if (::ptrace(PTRACE_GETREGS, m_pid, nullptr, &m_registers) != 0)
        throw failure("ptrace(PTRACE_GETREGS)", errno);
}

void Tracee::run_to(std::uint64_t address, std::size_t arrival)
{
    if (m_registers.rip == address && --arrival == 0)
        return;
    errno = 0;
    long const original = ::ptrace(PTRACE_PEEKTEXT, m_pid, reinterpret_cast<void*>(address), nullptr);
    if (errno != 0)
        throw failure("ptrace(PTRACE_PEEKTEXT) at the breakpoint", errno);
    long const trap = (original & ~0xFFL) | 0xCC; // int3
    auto const poke = [&](long word, char const* doing) {
        if (::ptrace(PTRACE_POKETEXT, m_pid, reinterpret_cast<void*>(address), reinterpret_cast<void*>(word)) != 0)
            throw failure(doing, errno);
    };
    for (;;) {
        while (m_registers.rip == address) // Leave the breakpoint's place before setting it (a rep instruction steps in place).
            if (!step())
                throw std::runtime_error("the program ended before it reached the breakpoint");
        poke(trap, "ptrace(PTRACE_POKETEXT) of the breakpoint");
        if (::ptrace(PTRACE_CONT, m_pid, nullptr, nullptr) != 0)
            throw failure("ptrace(PTRACE_CONT)", errno);
        wait_for_stop("running to the breakpoint");
        if (m_ended)
            throw std::runtime_error("the program ended before it reached the breakpoint");
        if (m_registers.rip != address + 1)
            throw std::runtime_error("the program trapped elsewhere than at the breakpoint");
        poke(original, "ptrace(PTRACE_POKETEXT) restoring the code");
        m_registers.rip = address;
        if (::ptrace(PTRACE_SETREGS, m_pid, nullptr, &m_registers) != 0)
            throw failure("ptrace(PTRACE_SETREGS)", errno);
        if (--arrival == 0)
            return;
    }
}

bool Tracee::step(int signal)
{
    if (::ptrace(PTRACE_SINGLESTEP, m_pid, nullptr, reinterpret_cast<void*>(long(signal))) != 0)
        throw failure("ptrace(PTRACE_SINGLESTEP)", errno);
    wait_for_stop("single-stepping");
    return !m_ended;
}

void Tracee::detach(int signal)
{
    if (::ptrace(PTRACE_DETACH, m_pid, nullptr, reinterpret_cast<void*>(long(signal))) != 0)
        throw failure("ptrace(PTRACE_DETACH)", errno);
}

int Tracee::wait_for_end(int seconds)
{
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!m_ended) {
        int status = 0;
        pid_t const got = ::waitpid(m_pid, &status, WNOHANG);
        if (got == m_pid && (WIFEXITED(status) || WIFSIGNALED(status))) {
            m_ended = true;
            m_end_status = status;
        } else if (got < 0 && errno != EINTR) {
            throw failure("waitpid", errno);
        } else if (std::chrono::steady_clock::now() > deadline) {
            throw std::runtime_error("the program did not end within " + std::to_string(seconds) + " s");
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    return m_end_status;
}

void Tracee::read(std::uint64_t address, void* into, std::size_t size) const
{
    iovec local { into, size };
    iovec remote { reinterpret_cast<void*>(address), size };
    ssize_t const got = ::process_vm_readv(m_pid, &local, 1, &remote, 1, 0);
    if (got != ssize_t(size))
        throw failure("process_vm_readv of " + std::to_string(size) + " bytes at " + std::to_string(address), got < 0 ? errno : EFAULT);
}

std::string Tracee::read_text(std::uint64_t address, std::size_t limit) const
{
    std::string text;
    char chunk[64];
    while (text.size() < limit) {
        // Never across a page end that the text may not reach.
        std::size_t const to_page_end = 4096 - (address + text.size()) % 4096;
        std::size_t const size = std::min({ sizeof chunk, to_page_end, limit - text.size() });
        read(address + text.size(), chunk, size);
        std::size_t const length = strnlen(chunk, size);
        text.append(chunk, length);
        if (length < size)
            break;
    }
    return text;
}

std::string Tracee::place_of(std::uint64_t address) const
{
    std::ifstream maps("/proc/" + std::to_string(m_pid) + "/maps");
    std::string line;
    while (std::getline(maps, line)) {
        unsigned long long start = 0, end = 0, offset = 0;
        int path_at = 0;
        if (std::sscanf(line.c_str(), "%llx-%llx %*s %llx %*s %*s %n", &start, &end, &offset, &path_at) < 3 || address < start || address >= end)
            continue;
        std::string path = line.substr(std::size_t(path_at));
        if (path.empty() || path[0] != '/')
            return "";
        char text[32];
        std::snprintf(text, sizeof text, "+0x%llx", address - start + offset);
        return path.substr(path.rfind('/') + 1) + text;
    }
    return "";
}

} // namespace meridor::testing
