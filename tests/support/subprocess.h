#pragma once

#include <string>
#include <utility>
#include <vector>

namespace meridor::testing {

struct ProcessResult {
    int exit_status = -1; // -1 when the process ended by a signal
    int signal = 0;       // the signal that ended it, else 0
    std::string out;
    std::string err;
};

struct ProcessOptions {
    std::string name;                                            // argv[0]; empty: the path
    std::vector<std::string> arguments;                          // after argv[0]
    std::vector<std::pair<std::string, std::string>> environment; // set on top of the test's own
    std::vector<std::string> unset;                              // removed from the environment
    std::string directory;                                       // working directory; empty: the test's
};

// Runs a program to its end, capturing standard output and standard error.
ProcessResult run_process(std::string const& path, ProcessOptions const& options = {});

// A fresh empty directory under the system's temporary directory, removed with its contents when
// the object goes.
class TemporaryDirectory {
public:
    TemporaryDirectory();
    ~TemporaryDirectory();
    TemporaryDirectory(TemporaryDirectory const&) = delete;
    TemporaryDirectory& operator=(TemporaryDirectory const&) = delete;
    std::string const& path() const { return m_path; }
    std::string file(std::string const& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// The whole content of a file; empty when it cannot be read.
std::string read_file(std::string const& path);
bool file_exists(std::string const& path);

// The report with every "<...>" address replaced by sixteen X, so it can be compared as text.
std::string mask_addresses(std::string report);

} // namespace meridor::testing
