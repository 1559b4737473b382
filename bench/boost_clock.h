#pragma once

// The same clock written with Boost.Contract, for comparison only: preconditions,
// postconditions with old values, and the class invariant.
namespace meridor::bench {

struct BoostClock;

BoostClock* new_boost_clock();
void delete_boost_clock(BoostClock* clock);
// set (h, m) then tick, fully checked.
void boost_pair(BoostClock* clock, int h, int m);
int boost_hour(BoostClock const* clock);
int boost_minute(BoostClock const* clock);

} // namespace meridor::bench
