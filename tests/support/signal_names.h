#pragma once

namespace meridor::testing {

// A signal as the fixtures' policies name it: as the report names it ("SIGINT"), or by its
// number ("2"). 0 for a name that is neither.
int signal_named(char const* name);

} // namespace meridor::testing
