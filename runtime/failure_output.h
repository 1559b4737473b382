#pragma once

#include <cstddef>

namespace meridor {

inline constexpr char const* log_file_name = "exception_trace.log";

// Appends the report to the log in the current directory (created when missing, never
// truncated), then writes it to standard error, each as one write, retried on a short or
// interrupted write: the copy that lasts goes first, so that a standard error that blocks cannot
// keep it from the log. An append that stops part-way (a full disk, a file-size limit) is taken
// back, so that the log always ends on a whole report. When the log cannot be opened or written,
// standard error gets one more line saying so. A broken pipe or a file-size limit costs a
// destination, never the process. Safe inside a signal handler.
void write_failure_report(char const* report, std::size_t size);

// Writes a message of the run-time to standard error as write_whole does, with the same guard
// against the signals that a write can raise.
void write_message(char const* text, std::size_t size);

// Writes all of `text` to `fd`, retried on a short or interrupted write; a destination that would
// block is given up after a short while. Returns 0, or the error that stopped it; `written`, when
// given, receives the bytes that went.
int write_whole(int fd, char const* text, std::size_t size, std::size_t* written = nullptr);

} // namespace meridor
