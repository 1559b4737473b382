/*
 * Finds a signal's number from digits, or by trying the C library's abbreviations in turn.
 */
#include "tests/support/signal_names.h"

#include <signal.h>
#include <string.h>

#include <cstdlib>

namespace meridor::testing {

int signal_named(char const* name)
{
    if (*name >= '0' && *name <= '9')
        return std::atoi(name);
    if (strncmp(name, "SIG", 3) != 0)
        return 0;
    for (int number = 1; number < SIGRTMIN; ++number) {
        char const* abbreviation = sigabbrev_np(number);
        // The abbreviation lacks the prefix, so "SIGINT" is compared as "INT".
        if (abbreviation && strcmp(abbreviation, name + 3) == 0)
            return number;
    }
    return 0;
}

} // namespace meridor::testing
