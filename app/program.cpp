#include "app/program.h"

#include "app/meridor.h"
#include "app/system_types.h"
#include "clock/clock.h"
#include "clock/clock_expanded.h"

namespace meridor {

namespace {

// In increasing order of dynamic type; CLOCK_REFERENCED and CLOCK_EXP have none.
constexpr void (*const class_setups[])() = {
    &MERIDOR::init_class,
    &CLOCK_EXPANDED::init_class<dynamic_type::clock_expanded>,
    &CLOCK_EXPANDED::init_class<dynamic_type::clock_expanded_value>,
    &CLOCK::init_class<dynamic_type::clock>,
    &CLOCK::init_class<dynamic_type::clock_value>,
};

Program const program { &system_class_table(), class_setups, dynamic_type::meridor, &MERIDOR::make };

} // namespace

Program const& meridor_program() { return program; }

} // namespace meridor
