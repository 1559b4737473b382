#pragma once

// The one text of the clock features, which CLOCK and CLOCK_EXPANDED each declare. `Origin` is
// the dynamic type of the declaring class, named in every call frame whatever the target; the
// clauses call the is_valid_time of that same class. `%` truncates toward zero, which is the
// remainder that tick's arithmetic and its postconditions both use. Nothing here allocates, and
// no clause calls a routine with contracts: each routine and clause says so, with the slots and
// frames that it takes at most, so that the protocol leaves out what nobody could see.

#include <cstdint>

#include "clock/time_of_day.h"
#include "runtime/routine.h"

namespace meridor {

template <DynamicType Origin>
struct ClockText {
    static bool is_valid_time(Reference current, std::int32_t h, std::int32_t m)
    {
        Routine routine(no_collection(1), "is_valid_time", Origin, &current);
        routine.step(1);
        bool const result = h >= 0 && h < 24 && m >= 0 && m < 60;
        routine.end(2);
        return result;
    }

    static void set(Reference current, std::int32_t h, std::int32_t m)
    {
        Routine routine(no_collection(2), "set", Origin, &current); // its own slot, and is_valid_time's
        if (routine.checks_contracts())
            routine.require(1, "arguments_valid", quiet_calling(1), [&, h, m] { return is_valid_time(current, h, m); });
        routine.step(2);
        time_of(current).hour = h;
        routine.step(3);
        time_of(current).minute = m;
        if (routine.checks_contracts()) {
            routine.ensure(4, "new_hour_accepted", quiet_calling(0), [&, h] { return time_of(current).hour == h; });
            routine.ensure(5, "new_minute_accepted", quiet_calling(0), [&, m] { return time_of(current).minute == m; });
        }
        routine.end(6);
    }

    static void tick(Reference current)
    {
        Routine routine(no_collection(1), "tick", Origin, &current);
        std::int32_t old_minute = 0;
        std::int32_t old_hour = 0;
        if (routine.checks_contracts())
            routine.save_entry_values(true, [&] {
                old_minute = time_of(current).minute;
                old_hour = time_of(current).hour;
            });
        routine.step(1);
        time_of(current).minute = successor(time_of(current).minute) % 60;
        routine.step(2);
        if (time_of(current).minute == 0) {
            routine.step(3);
            time_of(current).hour = successor(time_of(current).hour) % 24;
        }
        if (routine.checks_contracts()) {
            routine.ensure(4, "next_minute_set", quiet_calling(0), [&] { return time_of(current).minute == successor(old_minute) % 60; });
            routine.ensure(5, "next_hour_set", quiet_calling(0), [&] {
                // Two reads, not one of the pair: each has just been stored on its own.
                std::int32_t const minute = time_of(current).minute;
                std::int32_t const hour = time_of(current).hour;
                return minute != 0 || hour == successor(old_hour) % 24;
            });
        }
        routine.end(6);
    }

    // The class invariant, `state_valid`; `where` does not change what it checks.
    static void class_invariant(Reference object, std::int32_t /* where */)
    {
        InvariantCheck check(&object, no_collection(2));
        check.clause("state_valid", object, quiet_calling(1), [&] { return is_valid_time(object, time_of(object).hour, time_of(object).minute); });
        check.end();
    }

    // The set-up routine, which the program's table of set-ups names once for each dynamic type of
    // the class; there is nothing to set up.
    static void init_class() { }
};

} // namespace meridor
