#pragma once

#include <cstddef>

namespace meridor {

inline constexpr char const* log_file_name = "exception_trace.log";

// Writes the report to standard error, then appends it to the log in the current directory
// (created when missing, never truncated), each as one write, retried on a short or interrupted
// write. When the log cannot be opened or written, standard error gets one more line saying so.
// Safe inside a signal handler.
void write_failure_report(char const* report, std::size_t size);

// Writes all of `text` to `fd`, retried on a short or interrupted write; a destination that would
// block is given up after a short while. Returns 0, or the error that stopped it.
int write_whole(int fd, char const* text, std::size_t size);

} // namespace meridor
