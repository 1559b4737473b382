// Placeholder until this part of the run-time lands; it keeps the build linking.
#include "runtime/settings.h"
namespace meridor {
Settings settings;
bool read_settings(EnvironmentLookup, Settings&, char*, std::size_t) { return true; }
}
