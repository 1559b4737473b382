// Placeholder until this part of the run-time lands; it keeps the build linking.
#include "runtime/failure_report.h"
namespace meridor {
std::size_t format_failure_report(ExceptionTrace const&, char const*, char*, std::size_t) { return 0; }
}
