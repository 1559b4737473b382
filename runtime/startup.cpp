// Placeholder until this part of the run-time lands; it keeps the build linking.
#include "runtime/startup.h"
namespace meridor {
int run_program(int, char**, Program const&) { return 0; }
}
