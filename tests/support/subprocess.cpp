/*
 * Starts a program in a child process with descriptors, signals, limits and environment set as a
 * Launch asks, and collects how it ended and what it wrote. Strings are built and files opened
 * before fork; the child then makes its system calls up to execve, while the parent closes its
 * copies of the child's output descriptors. A RunDirectory owns the temporary directory that holds
 * the program's working directory and its captured output. Running waits for the program, while
 * starting and waiting apart lets several overlap.
 */
#include "tests/support/subprocess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

namespace meridor::testing {

namespace {

// The tests are built without exceptions: what the launcher cannot do ends the test's process.
[[noreturn]] void fail(char const* what)
{
    std::fprintf(stderr, "test launcher: %s: %s\n", what, std::strerror(errno));
    std::abort();
}


std::string drain(int fd)
{
    std::string text;
    char chunk[4096];
    for (;;) {
        // The read end is left blocking, so this waits for data; 0 comes once no process holds the
        // write end any more.
        ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got > 0)
            text.append(chunk, std::size_t(got));
        else if (got == 0 || errno != EINTR)
            return text;
    }
}

// Everything the child needs, made before fork: after it, only system calls.
struct Prepared {
    std::string path;
    // argv and envp point into these strings, so neither vector may grow once the pointers are
    // taken: a short string keeps its characters inside itself and moves with them. A copied
    // Prepared would still point into the first one.
    std::vector<std::string> strings;
    std::vector<char*> argv;
    std::vector<std::string> environment;
    std::vector<char*> envp;
    int error_fd = -1;  // to become descriptor 2; -1 with ErrorStream::closed
    int read_end = -1;  // the test's end of a pipe
    int output_fd = -1; // to become descriptor 1, unless it is to be closed
};

Prepared prepare(Launch const& launch, std::string const& error_file, std::string const& output_file)
{
    Prepared p;
    p.path = launch.program.empty() ? std::string(MERIDOR_FAILURE_FIXTURE) : launch.program;
    p.strings.push_back(launch.name.empty() ? p.path : launch.name);
    for (std::string const& a : launch.arguments)
        p.strings.push_back(a);
    for (std::string& s : p.strings)
        p.argv.push_back(s.data());
    p.argv.push_back(nullptr);
    auto name_of = [](std::string const& entry) { return entry.substr(0, entry.find('=')); };
    for (char** entry = environ; *entry; ++entry) {
        std::string const name = name_of(*entry);
        bool const kept = std::none_of(launch.environment.begin(), launch.environment.end(),
            [&](std::string const& setting) { return name_of(setting) == name; });
        if (kept)
            p.environment.push_back(*entry);
    }
    p.environment.insert(p.environment.end(), launch.environment.begin(), launch.environment.end());
    for (std::string& s : p.environment)
        p.envp.push_back(s.data());
    p.envp.push_back(nullptr);

    if (!launch.close_output && launch.output < 0) {
        // Close-on-exec covers only this descriptor: the copy that dup2 makes at 1 lacks the flag
        // and reaches the program.
        p.output_fd = ::open(output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (p.output_fd < 0)
            fail("open the output file");
    }

    int ends[2];
    switch (launch.error_stream) {
    case ErrorStream::file:
        p.error_fd = ::open(error_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (p.error_fd < 0)
            fail("open the error file");
        break;
    case ErrorStream::closed: break;
    case ErrorStream::full_device:
        p.error_fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
        if (p.error_fd < 0)
            fail("open /dev/full");
        break;
    case ErrorStream::broken_pipe:
        // With its only reader closed at once, a write to this pipe raises SIGPIPE or, where that
        // does not end the program, fails with EPIPE.
        if (::pipe2(ends, O_CLOEXEC) != 0)
            fail("pipe");
        ::close(ends[0]);
        p.error_fd = ends[1];
        break;
    case ErrorStream::stalled_pipe:
    case ErrorStream::read_pipe:
        if (::pipe2(ends, O_CLOEXEC) != 0)
            fail("pipe");
        ::fcntl(ends[1], F_SETPIPE_SZ, 4096);
        ::fcntl(ends[1], F_SETFL, O_NONBLOCK);
        if (launch.error_stream == ErrorStream::stalled_pipe) {
            char fill[512] = {};
            // Needs O_NONBLOCK, or the write to a full pipe would wait for ever. With room for
            // 4096 bytes, eight writes of 512 succeed and the ninth fails with EAGAIN.
            while (::write(ends[1], fill, sizeof fill) > 0) {
            }
        }
        p.read_end = ends[0];
        p.error_fd = ends[1];
        break;
    case ErrorStream::descriptor:
        // A duplicate, because spawn closes error_fd in the parent and the test keeps its own
        // descriptor.
        p.error_fd = ::fcntl(launch.error, F_DUPFD_CLOEXEC, 0);
        if (p.error_fd < 0)
            fail("dup the error descriptor");
        break;
    }
    return p;
}

// Turns the forked child into the program and never returns. It leaves by _exit, which does not
// flush stdio buffers copied from the test: 126 when the directory fails, 127 when execve does.
[[noreturn]] void become_program(Launch const& launch, Prepared const& p, std::string const& directory)
{
    if (::chdir(directory.c_str()) != 0)
        _exit(126);
    if (launch.remove_directory && ::rmdir(directory.c_str()) != 0)
        _exit(126);
    if (launch.input >= 0)
        ::dup2(launch.input, STDIN_FILENO);
    if (launch.close_input)
        ::close(STDIN_FILENO);
    if (launch.close_output)
        ::close(STDOUT_FILENO);
    else
        ::dup2(launch.output >= 0 ? launch.output : p.output_fd, STDOUT_FILENO);
    if (p.error_fd >= 0)
        ::dup2(p.error_fd, STDERR_FILENO);
    else
        ::close(STDERR_FILENO);

    // Every signal starts at its default unless the launch says.
    for (int s = 1; s <= SIGRTMAX; ++s)
        ::signal(s, SIG_DFL);
    for (int s : launch.ignored)
        ::signal(s, SIG_IGN);
    sigset_t mask;
    sigemptyset(&mask);
    for (int s : launch.blocked)
        sigaddset(&mask, s);
    // Blocked before raise sends them below; otherwise the default action, for SIGTERM the end of
    // the process, would strike before execve.
    for (int s : launch.pending)
        sigaddset(&mask, s);
    ::sigprocmask(SIG_SETMASK, &mask, nullptr);
    for (int s : launch.pending)
        ::raise(s); // Pending across execve.

    // 0 is a real limit here, under which no byte may be written, so a negative value stands for
    // none.
    if (launch.file_size_limit >= 0) {
        rlimit limit { rlim_t(launch.file_size_limit), rlim_t(launch.file_size_limit) };
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }

    if (launch.stack_limit) {
        rlimit limit { launch.stack_limit, launch.stack_limit };
        ::setrlimit(RLIMIT_STACK, &limit);
    }
    ::execve(p.path.c_str(), p.argv.data(), p.envp.data());
    _exit(127);
}

pid_t spawn(Launch const& launch, Prepared const& p, std::string const& directory)
{
    pid_t child = ::fork();
    if (child < 0)
        fail("fork");
    if (child == 0)
        become_program(launch, p, directory);
    // The child has its own copies. A pipe's write end left open here would keep drain from ever
    // seeing the end of the output.
    if (p.error_fd >= 0)
        ::close(p.error_fd);
    if (p.output_fd >= 0)
        ::close(p.output_fd);
    return child;
}

// The raw status of waitpid.
int wait_for(pid_t child)
{
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            fail("waitpid");
    return status;
}

// Exit status 3 gives 3, and an end by SIGABRT (6) gives 134. An exit with status 134 looks the
// same; Outcome::signal tells the two apart.
int status_of(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

} // namespace

RunDirectory::RunDirectory()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "meridor-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        fail("mkdtemp");
    m_root = pattern;
    // One level down, so that the captured files in the root survive when the launch removes the
    // working directory.
    m_working = m_root + "/run";
    std::filesystem::create_directory(m_working);
}

RunDirectory::~RunDirectory()
{
    std::error_code ignored;
    std::filesystem::remove_all(m_root, ignored);
}

bool RunDirectory::log_exists() const
{
    struct stat info;
    // lstat does not follow links, so a symbolic link at the log's path counts even when its
    // target is missing.
    return ::lstat(log_path().c_str(), &info) == 0;
}

std::string RunDirectory::log() const { return read_file(log_path()); }

std::string RunDirectory::error_file(int index) const { return m_root + "/stderr." + std::to_string(index); }

std::string RunDirectory::output_file(int index) const { return m_root + "/stdout." + std::to_string(index); }

pid_t RunDirectory::start(Launch const& launch, std::string const& error_file, std::string const& output_file)
{
    Prepared p = prepare(launch, error_file, output_file);
    pid_t child = spawn(launch, p, m_working);
    if (p.read_end >= 0)
        ::close(p.read_end);
    return child;
}

int RunDirectory::wait(pid_t child) { return status_of(wait_for(child)); }

Outcome RunDirectory::run(Launch const& launch)
{
    std::string const error_path = error_file(0);
    std::string const output_path = output_file(0);
    Prepared p = prepare(launch, error_path, output_path);
    pid_t child = spawn(launch, p, m_working);

    Outcome outcome { 0, "", "" };
    // Read before the wait: once the small pipe is full, further writes fail with EAGAIN until
    // someone empties it.
    if (launch.error_stream == ErrorStream::read_pipe)
        outcome.error_text = drain(p.read_end); // Until the program's end closes with its exit.
    int const status = wait_for(child);
    outcome.status = status_of(status);
    outcome.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    // Kept open until here, so that a stalled pipe stays full rather than becoming a broken one.
    if (p.read_end >= 0)
        ::close(p.read_end);
    if (launch.error_stream == ErrorStream::file)
        outcome.error_text = read_file(error_path);
    if (!launch.close_output)
        outcome.output_text = read_file(output_path);
    return outcome;
}

std::string read_file(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void write_file(std::string const& path, std::string const& content)
{
    std::ofstream out(path, std::ios::binary);
    out << content;
}

std::string mask_addresses(std::string report)
{
    auto is_digit = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); };
    // An address is '<', 16 upper-case hexadecimal digits and '>', so the '>' stands 17 places on:
    // "<00007F0012345678>" is masked, a shorter tag is not. The length stays the same, so columns
    // keep their places.
    for (std::size_t at = report.find('<'); at != std::string::npos && at + 17 < report.size(); at = report.find('<', at + 1)) {
        bool address = report[at + 17] == '>';
        for (std::size_t i = 1; address && i <= 16; ++i)
            address = is_digit(report[at + i]);
        if (address)
            report.replace(at + 1, 16, 16, 'X');
    }
    return report;
}

} // namespace meridor::testing
