#pragma once

// Runs a program as the tests' subprocess, in a directory of its own and in whatever
// surroundings the test asks for, and reads back what it left: exit status, standard output,
// standard error and the log.

#include <sys/types.h>

#include <string>
#include <vector>

namespace meridor::testing {

// Where the program's standard error goes.
enum class ErrorStream {
    file,         // a file, read back afterwards
    closed,       // no descriptor 2 at all
    full_device,  // /dev/full: every write fails with ENOSPC
    broken_pipe,  // a pipe whose reader is gone
    stalled_pipe, // a non-blocking pipe, already full, that nobody reads
    read_pipe,    // a small non-blocking pipe that the test reads while the program writes
    descriptor,   // Launch::error, which the test keeps
};

struct Launch {
    std::string program;                  // empty: the failure fixture
    std::vector<std::string> environment; // "NAME=value", in place of the test's own NAME
    std::vector<std::string> arguments;   // after argv[0]
    ErrorStream error_stream = ErrorStream::file;
    bool close_input = false;
    bool close_output = false;     // else standard output goes to a file, read back afterwards
    std::vector<int> ignored;      // SIG_IGN when the program starts
    std::vector<int> blocked;      // blocked when the program starts
    std::vector<int> pending;      // blocked, and already sent, when the program starts
    bool remove_directory = false; // the working directory is gone when the program starts
    unsigned long stack_limit = 0; // bytes; 0 leaves the limit as it is
    int input = -1;                // descriptor for standard input, when not -1
    int output = -1;               // descriptor for standard output, when not -1, in place of the file
    int error = -1;                // descriptor for standard error, with ErrorStream::descriptor
    long file_size_limit = -1;     // bytes; -1 leaves the limit as it is
    std::string name;              // argv[0]; empty: the program's path
};

// The exit status, or 128 + the signal that ended the program.
struct Outcome {
    int status;
    std::string error_text;  // what reached standard error, when the test could see it
    std::string output_text; // what reached standard output, unless it was closed
    int signal = 0;          // the signal that ended the program, else 0
};

// A fresh directory for one test: the program runs in working(), the files that the test
// keeps for it lie beside it. Removed with its contents when the object goes.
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

    // Runs the program to its end.
    Outcome run(Launch const& launch);

    // For programs that run together: start each with its own standard error file, then wait.
    // Standard output goes to `output_file`.
    pid_t start(Launch const& launch, std::string const& error_file, std::string const& output_file = "/dev/null");
    static int wait(pid_t child);
    std::string error_file(int index) const;
    std::string output_file(int index) const;

private:
    std::string m_root;
    std::string m_working;
};

// The whole content of a file; empty when it cannot be read.
std::string read_file(std::string const& path);
void write_file(std::string const& path, std::string const& content);

// The report with every "<...>" address replaced by sixteen X, so it can be compared as text.
std::string mask_addresses(std::string report);

} // namespace meridor::testing
