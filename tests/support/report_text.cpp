#include <vector>

#include "runtime/failure_report.h"
#include "tests/support/runtime_fixture.h"

namespace meridor::testing {

std::string report_text(ExceptionTrace const& trace)
{
    std::vector<char> buffer(report_buffer_size);
    std::size_t size = format_failure_report(trace, "meridor", buffer.data(), buffer.size());
    return std::string(buffer.data(), size);
}

} // namespace meridor::testing
