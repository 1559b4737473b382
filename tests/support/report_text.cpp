/*
 * Builds the expected text of failure reports piece by piece, for comparison with what
 * format_failure_report writes. An entry is two table rows, each made by table_row, and a closing
 * rule.
 */
#include "tests/support/report_text.h"

#include <cstdio>
#include <vector>

namespace meridor::testing {

std::string report_text(ExceptionTrace const& trace)
{
    static std::vector<char> buffer(report_buffer_size); // Once: some tests format thousands of reports.
    std::size_t size = format_failure_report(trace, "meridor", buffer.data(), buffer.size());
    // The returned size sets the length, so remains of an earlier, longer report in the shared
    // buffer are left out.
    return std::string(buffer.data(), size);
}

std::string report_rule(char c) { return std::string(79, c) + "\n"; }

std::string report_head(std::string const& program, bool out_of_memory)
{
    std::string head = "\n" + program + ": system execution failed.\nFollowing is the set of recorded exceptions";
    if (out_of_memory)
        head += ".\nHowever, an 'out of memory' occurred and might have spoilt the stack";
    return head + ":\n\n" + report_rule() + "Class / Object      Routine                Nature of exception           Effect\n" + report_rule();
}

std::string table_row(std::string const& object, std::string const& routine, std::string const& nature, std::string const& effect)
{
    // The column widths add up to 76, with three spaces between them and a terminator: 80 beyond
    // the texts, enough however short or long each is.
    std::vector<char> line(object.size() + routine.size() + nature.size() + effect.size() + 80);
    std::snprintf(line.data(), line.size(), "%-19s %-22s %-29s %-6s", object.c_str(), routine.c_str(), nature.c_str(), effect.c_str());
    std::string text = line.data();
    // Drops the padding, as when `effect` is empty.
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text + "\n";
}

std::string EntryText::text() const
{
    return table_row(object_class, routine, tag, "") + table_row(address, from, nature, effect) + report_rule(effect == "Retry" ? '=' : '-');
}

} // namespace meridor::testing
