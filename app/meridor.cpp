/*
 * Makes the same two calls, set to 12:30 and then tick, on five clocks: two come from
 * allocate_object and three lie in blocks in make's own frame. Each is reached through a
 * Reference, so the calls look alike wherever the object lies. The Routine object is given the
 * addresses of the references and is told of each step before it runs, in source order from 1 to
 * the end at 13.
 */
#include "app/meridor.h"

#include "clock/clock.h"
#include "clock/clock_exp.h"
#include "clock/clock_expanded.h"
#include "clock/clock_referenced.h"
#include "runtime/creation.h"
#include "runtime/invariants.h"
#include "runtime/routine.h"

namespace meridor {

void MERIDOR::init_class() { }

void MERIDOR::make(Reference current)
{
    Reference reference_clock = nullptr;  // CLOCK, by reference
    Reference new_clock = nullptr;        // the creation temporary
    Reference referenced_clock = nullptr; // CLOCK_REFERENCED
    ValueBlock<sizeof(TimeOfDay)> value_block;    // CLOCK, held as a value
    ValueBlock<sizeof(TimeOfDay)> expanded_block; // CLOCK_EXPANDED
    ValueBlock<sizeof(TimeOfDay)> exp_block;      // CLOCK_EXP
    // These point into the blocks above, so they are valid only while make runs.
    Reference value_clock = value_block.reference();
    Reference expanded_clock = expanded_block.reference();
    Reference exp_clock = exp_block.reference();

    // The fill covers the header too, so each type word has to be written after it. The clock
    // itself starts at 0:00.
    fill_memory(&value_block, 0, sizeof value_block);
    value_block.header.type_word = value_mark | dynamic_type::clock_value;
    fill_memory(&expanded_block, 0, sizeof expanded_block);
    expanded_block.header.type_word = value_mark | dynamic_type::clock_expanded_value;
    fill_memory(&exp_block, 0, sizeof exp_block);
    exp_block.header.type_word = value_mark | dynamic_type::clock_exp;

    // Takes addresses, not values, so what is assigned later to reference_clock and
    // referenced_clock can be seen through them.
    Routine routine("make", dynamic_type::meridor, &reference_clock, &new_clock, &value_clock, &expanded_clock, &exp_clock,
        &referenced_clock, &current);

    routine.step(1);
    new_clock = allocate_object(dynamic_type::clock, dynamic_type::clock, sizeof(TimeOfDay));
    // The new object is checked while only new_clock refers to it; reference_clock is assigned
    // afterwards.
    if (routine.checks_contracts())
        check_invariants(new_clock, 1);
    reference_clock = new_clock;
    routine.step(2);
    CLOCK::set(reference_clock, 12, 30);
    routine.step(3);
    CLOCK::tick(reference_clock);
    routine.step(4);
    CLOCK::set(value_clock, 12, 30);
    routine.step(5);
    CLOCK::tick(value_clock);
    routine.step(6);
    CLOCK_EXPANDED::set(expanded_clock, 12, 30);
    routine.step(7);
    CLOCK_EXPANDED::tick(expanded_clock);
    routine.step(8);
    CLOCK_EXP::set(exp_clock, 12, 30);
    routine.step(9);
    CLOCK_EXP::tick(exp_clock);
    routine.step(10);
    // new_clock is reused here; the first clock is still held by reference_clock.
    new_clock = allocate_object(dynamic_type::clock_referenced, dynamic_type::clock_referenced, sizeof(TimeOfDay));
    if (routine.checks_contracts())
        check_invariants(new_clock, 1);
    referenced_clock = new_clock;
    routine.step(11);
    CLOCK_REFERENCED::set(referenced_clock, 12, 30);
    routine.step(12);
    CLOCK_REFERENCED::tick(referenced_clock);
    routine.end(13);
}

} // namespace meridor
