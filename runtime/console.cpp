// Placeholder until this part of the run-time lands; it keeps the build linking.
#include "runtime/console.h"
namespace meridor {
void bind_standard_streams() { }
void release_standard_streams() { }
}
