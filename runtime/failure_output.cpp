// Placeholder until this part of the run-time lands; it keeps the build linking.
#include "runtime/failure_output.h"
#include <unistd.h>
namespace meridor {
void write_failure_report(char const* report, std::size_t size) { (void)!::write(2, report, size); }
}
