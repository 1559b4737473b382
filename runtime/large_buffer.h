#pragma once

// A large zero-filled buffer of the run-time lies after all of its small state. So the small
// state, which every run touches, shares as few pages as it can, and a buffer costs a page only
// where a run writes into it (most runs write into none of the failure path's).
#define MERIDOR_LARGE_BUFFER __attribute__((section(".lbss")))
