#pragma once

namespace meridor {

// A run-time panic: its report, then exit status 3. A second panic or fatal error: status 2.
[[noreturn]] void panic(char const* message);

// A fatal run-time error: its report, then exit status 1; status 2 when it follows a failure.
[[noreturn]] void fatal_error(char const* message);

} // namespace meridor
