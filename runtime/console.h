#pragma once

namespace meridor {

// Makes standard input, output and error usable descriptors: one that is closed is bound to a
// harmless stand-in, so that no file the run-time opens can take its number.
void bind_standard_streams();

// Releases what bind_standard_streams bound; after the failure report.
void release_standard_streams();

} // namespace meridor
