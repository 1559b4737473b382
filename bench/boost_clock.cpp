/*
 * Keeps an hour and a minute whose contracts Boost.Contract tests around set and tick. Callers see
 * only an incomplete type: they get a pointer from new_boost_clock, drive it through boost_pair,
 * read it back and end with delete_boost_clock. A new clock starts at 0:00, which already meets
 * the invariant.
 */
#include "bench/boost_clock.h"

#include <boost/contract.hpp>

namespace meridor::bench {

struct BoostClock {
    // Lets the library call the private invariant.
    friend class boost::contract::access;

    int hour = 0;
    int minute = 0;

    static bool is_valid_time(int h, int m) { return h >= 0 && h < 24 && m >= 0 && m < 60; }

    void set(int h, int m)
    {
        // Must live to the end of the function: its destructor tests the postcondition, after the
        // body has run.
        boost::contract::check check = boost::contract::public_function(this)
                                           .precondition([&] { BOOST_CONTRACT_ASSERT(is_valid_time(h, m)); })
                                           .postcondition([&] {
                                               BOOST_CONTRACT_ASSERT(hour == h);
                                               BOOST_CONTRACT_ASSERT(minute == m);
                                           });
        hour = h;
        minute = m;
    }

    void tick()
    {
        // Copied before the body changes the fields. From 12:59 the postcondition expects minute
        // (59 + 1) % 60 = 0 and hour 13.
        boost::contract::old_ptr<int> old_minute = BOOST_CONTRACT_OLDOF(minute);
        boost::contract::old_ptr<int> old_hour = BOOST_CONTRACT_OLDOF(hour);
        boost::contract::check check = boost::contract::public_function(this).postcondition([&] {
            BOOST_CONTRACT_ASSERT(minute == (*old_minute + 1) % 60);
            BOOST_CONTRACT_ASSERT(minute != 0 || hour == (*old_hour + 1) % 24);
        });
        minute = (minute + 1) % 60;
        if (minute == 0)
            hour = (hour + 1) % 24;
    }

private:
    void invariant() const { BOOST_CONTRACT_ASSERT(is_valid_time(hour, minute)); }
};

BoostClock* new_boost_clock() { return new BoostClock; }
void delete_boost_clock(BoostClock* clock) { delete clock; }

// noipa keeps the compiler from inlining the call or specialising it for its caller.
__attribute__((noipa)) void boost_pair(BoostClock* clock, int h, int m)
{
    clock->set(h, m);
    clock->tick();
}

int boost_hour(BoostClock const* clock) { return clock->hour; }
int boost_minute(BoostClock const* clock) { return clock->minute; }

} // namespace meridor::bench
