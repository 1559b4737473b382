#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace meridor::testing {

// Where the fixture's standard error goes.
enum class ErrorStream {
    file,         // a file, read back afterwards
    closed,       // no descriptor 2 at all
    full_device,  // /dev/full: every write fails with ENOSPC
    broken_pipe,  // a pipe whose reader is gone
    stalled_pipe, // a non-blocking pipe, already full, that nobody reads
    read_pipe,    // a small non-blocking pipe that the test reads while the fixture writes
    descriptor,   // Launch::error, which the test keeps
};

struct Launch {
    std::string program;                  // empty: the failure fixture
    std::vector<std::string> environment; // "NAME=value", on top of the test's own
    std::vector<std::string> arguments;
    ErrorStream error_stream = ErrorStream::file;
    bool close_input = false;
    bool close_output = false;
    std::vector<int> ignored; // SIG_IGN when the fixture starts
    std::vector<int> blocked; // blocked when the fixture starts
    std::vector<int> pending; // blocked, and already sent, when the fixture starts
    bool remove_directory = false; // the working directory is gone when the fixture starts
    unsigned long stack_limit = 0; // bytes; 0 leaves the limit as it is
    int input = -1;                // descriptor for standard input, when not -1
    int output = -1;               // descriptor for standard output, when not -1
    int error = -1;                // descriptor for standard error, with ErrorStream::descriptor
    long file_size_limit = -1;     // bytes; -1 leaves the limit as it is
};

// The exit status, or 128 + the signal that killed the fixture.
struct Outcome {
    int status;
    std::string error_text; // what reached standard error, when the test could see it
};

// A fresh directory for one test: the fixture runs in run(), its files lie beside it.
class RunDirectory {
public:
    RunDirectory();
    ~RunDirectory();
    RunDirectory(RunDirectory const&) = delete;
    RunDirectory& operator=(RunDirectory const&) = delete;

    std::string const& working() const { return m_working; }
    std::string log_path() const { return m_working + "/exception_trace.log"; }
    bool log_exists() const;
    std::string log() const;

    Outcome run(Launch const& launch);

    // For fixtures that run together: start each with its own standard error file, then wait.
    pid_t start(Launch const& launch, std::string const& error_file);
    static int wait(pid_t child);
    std::string error_file(int index) const;

private:
    std::string m_root;
    std::string m_working;
};

void write_file(std::string const& path, std::string const& content);

} // namespace meridor::testing
