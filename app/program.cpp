#include "app/program.h"

#include "app/meridor.h"
#include "app/system_types.h"
#include "clock/clock.h"
#include "clock/clock_expanded.h"

namespace meridor {

namespace {

// One for each dynamic type that has one, in increasing order of dynamic type: a class's two
// forms each run its set-up routine. CLOCK_REFERENCED and CLOCK_EXP have none.
constexpr void (*const class_setups[])() = {
    &MERIDOR::init_class,        // 6
    &CLOCK_EXPANDED::init_class, // 22
    &CLOCK_EXPANDED::init_class, // 23
    &CLOCK::init_class,          // 25
    &CLOCK::init_class,          // 26
};

Program const program { &system_class_table(), class_setups, dynamic_type::meridor, &MERIDOR::make };

} // namespace

Program const& meridor_program() { return program; }

} // namespace meridor
