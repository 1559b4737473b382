#pragma once

// What the tests expect of a failure report, written once: its opening, a line of its table as
// printf would lay it out, and an entry; and a trace formatted as the run-time formats it.

#include <string>

#include "runtime/failure_report.h"

namespace meridor::testing {

// The report of a trace as text, with the program name "meridor".
std::string report_text(ExceptionTrace const& trace);

// 79 times `c`, and the line end: the rule under the heading and under each entry.
std::string report_rule(char c = '-');

// The report up to its first entry: the header for `program`, with the lines about an 'out of
// memory' when one occurred, then the table's heading between its two rules.
std::string report_head(std::string const& program = "meridor", bool out_of_memory = false);

// One line of the table as printf lays it out ("%-19s %-22s %-29s %-6s"), without the spaces
// at its end, with its line end.
std::string table_row(std::string const& object, std::string const& routine, std::string const& nature, std::string const& effect);

// One entry: its two lines and its rule ('=' after "Retry"). `tag` has its colon, or is empty;
// `from` is the "(From ...)" part, or empty.
struct EntryText {
    std::string object_class;
    std::string routine; // with " @n" where it has a step
    std::string tag;
    std::string address; // "<...>", or empty for an entry without an object
    std::string from;
    std::string nature;
    std::string effect;

    std::string text() const;
};

} // namespace meridor::testing
