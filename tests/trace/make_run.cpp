/*
 * Judges snapshots of the program's stacks and clocks against what make should be doing at its
 * current step. MakeRunCheck::check verifies the two bottom frames, locates make's local variables
 * once, and hands over to check_above_make, which picks the records and times allowed at that
 * step. Faults are gathered as text instead of being thrown. FrameLives::observe folds successive
 * snapshots into one life per call frame, and expected_lives lists the lives that a full run
 * should give. Both the checks and that list are driven by the tables clock_calls and creations,
 * so a change to make's steps belongs there.
 */
#include "tests/trace/make_run.h"

#include <cstdint>
#include <cstdio>
#include <utility>

#include "app/meridor.h"
#include "clock/clock_types.h"

namespace meridor::testing {

namespace {

namespace type = dynamic_type;

// make's slots, from the slot start.
enum Slot : std::size_t { reference_clock, new_clock, value_clock, expanded_clock, exp_clock, referenced_clock, target, slot_count };
// Indexed by Slot, so the order must follow the enumerators.
char const* const slot_names[] = { "reference_clock", "new_clock", "value_clock", "expanded_clock", "exp_clock", "referenced_clock", "current" };

// The five clocks in make's order: set (12, 30) at `set_step`, tick at the step after.
struct ClockCalls {
    std::int32_t set_step;
    // The class that wrote the routines, compared with the frame's origin. It can differ from the
    // object's type: referenced_clock refers to a clock_referenced, but its routines come from
    // clock_expanded.
    DynamicType writer;
    Slot clock;
    // The whole word is compared, so a clock held as a value must carry value_mark beside its
    // type.
    std::uint32_t header_word;
};
// These rows cover make's steps 2 to 9, 11 and 12, and creations covers 1 and 10. Steps 0 and 13
// are in neither table, so no record may lie above make there.
constexpr ClockCalls clock_calls[] = {
    { 2, type::clock, reference_clock, std::uint32_t(type::clock) },
    { 4, type::clock, value_clock, value_mark | type::clock_value },
    { 6, type::clock_expanded, expanded_clock, value_mark | type::clock_expanded_value },
    { 8, type::clock, exp_clock, value_mark | type::clock_exp },
    { 11, type::clock_expanded, referenced_clock, std::uint32_t(type::clock_referenced) },
};

// The two creations, each with its invariant check on the new clock.
struct Creation {
    std::int32_t step;
    DynamicType type;
    DynamicType invariant_writer; // the class whose state_valid runs, and whose is_valid_time it calls
};
constexpr Creation creations[] = { { 1, type::clock, type::clock }, { 10, type::clock_referenced, type::clock_expanded } };

// The fault text in check_above_make spells this number out, so the two change together.
constexpr std::int32_t make_end = 13;

using Time = std::pair<std::int32_t, std::int32_t>;
constexpr Time midnight { 0, 0 }, set_time { 12, 30 }, ticked_time { 12, 31 };

// The times a clock may hold while a routine on it is at `step`: a step's number reaches the
// frame before its work begins, and the work of every earlier step is done.
std::vector<Time> times_in_set(std::int32_t step)
{
    // The hour is stored at step 2 and the minute at step 3. A snapshot at step 2 can fall on
    // either side of the store, so both 0:0 and 12:0 are allowed.
    if (step <= 1)
        return { midnight };
    if (step == 2)
        return { midnight, { 12, 0 } };
    if (step == 3)
        return { { 12, 0 }, set_time };
    return { set_time };
}

std::vector<Time> times_in_tick(std::int32_t step)
{
    // The minute goes from 30 to 31 at step 1, and no later step changes the clock.
    if (step == 0)
        return { set_time };
    if (step == 1)
        return { set_time, ticked_time };
    return { ticked_time };
}

// The times a clock may hold while make is at `step` and no routine runs on it.
std::vector<Time> times_in_make(ClockCalls const& calls, std::int32_t step)
{
    // For set_step 4, the clock reads 0:0 before step 4, 0:0 or 12:30 at step 4, 12:30 or 12:31 at
    // step 5, and 12:31 from step 6 on. The half-set 12:0 is missing on purpose: it may be seen
    // only while set's frame is on the stack, where times_in_set applies.
    if (step < calls.set_step)
        return { midnight };
    if (step == calls.set_step)
        return { midnight, set_time }; // before the call of set, or after it
    if (step == calls.set_step + 1)
        return { set_time, ticked_time };
    return { ticked_time };
}

std::string text_of(Time time) { return std::to_string(time.first) + ":" + std::to_string(time.second); }

std::string hex(std::uint64_t value)
{
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
    return text;
}

// FrameLives stores this text as a life's caller, and expected_lives spells out the same form, as
// in "make @2"; the two must stay alike.
std::string name_of(RecordSeen const& record)
{
    return record.is_frame() ? record.routine + " @" + std::to_string(record.step) : "clause of kind " + std::to_string(int(record.kind));
}

std::string where(std::size_t index, RecordSeen const& record) { return "record " + std::to_string(index) + " (" + name_of(record) + ")"; }

// A call frame as push_call_frame left it, with the step number it holds now.
void expect_frame(std::vector<std::string>& faults, std::size_t index, RecordSeen const& record, std::string const& routine,
    DynamicType origin, std::uint64_t target, bool outermost = false)
{
    std::string const at = where(index, record);
    // The other fields are compared only for call frames, so a record of another kind gives one
    // fault and ends here.
    if (!record.is_frame()) {
        faults.push_back(at + ": kind " + std::to_string(int(record.kind)) + ", expected a call frame (100) of " + routine);
        return;
    }
    if (record.routine != routine)
        faults.push_back(at + ": routine name \"" + record.routine + "\", expected \"" + routine + "\"");
    if (record.origin != origin)
        faults.push_back(at + ": origin " + std::to_string(record.origin) + ", expected " + std::to_string(origin));
    if (record.target != target)
        faults.push_back(at + ": target " + hex(record.target) + ", expected " + hex(target));
    if (record.retrying || record.in_exception_handler)
        faults.push_back(at + ": flags retrying " + std::to_string(record.retrying) + " and in exception handler "
            + std::to_string(record.in_exception_handler) + ", expected both 0");
    // Just the outermost frame must have a resume point; on another frame it is a fault.
    if ((record.resume_point != 0) != outermost)
        faults.push_back(at + ": resume point " + hex(record.resume_point) + (outermost ? ", expected one" : ", expected none"));
}

void expect_clause(std::vector<std::string>& faults, std::size_t index, RecordSeen const& record, RecordKind kind)
{
    if (record.kind != kind)
        faults.push_back(where(index, record) + ": kind " + std::to_string(int(record.kind)) + ", expected a clause of kind "
            + std::to_string(int(kind)));
}

void expect_step_in(std::vector<std::string>& faults, std::size_t index, RecordSeen const& record, std::vector<std::int32_t> const& steps)
{
    for (std::int32_t step : steps)
        if (record.step == step)
            return;
    faults.push_back(where(index, record) + ": step " + std::to_string(record.step) + " is not a step of " + record.routine);
}

void expect_nothing_above(std::vector<std::string>& faults, ProgramState const& state, std::size_t index, std::string const& beneath)
{
    // `index` is the first position where no record is allowed. It may lie beyond the top of the
    // stack, in which case nothing is reported, so callers need not check the size first.
    for (std::size_t i = index; i < state.records.size(); ++i)
        faults.push_back(where(i, state.records[i]) + ": no record belongs above " + beneath);
}

} // namespace

// Lives are listed in the order in which they begin. Step 2, for instance, gives set called from
// "make @2", is_valid_time called from "set @1", and then step 3 gives tick. In all there are 19:
// the two bottom frames, two invariant queries, and three for each of the five clocks.
std::vector<ExpectedLife> expected_lives()
{
    std::vector<std::int32_t> const set_steps { 0, 1, 2, 3, 4, 5, 6 };
    std::vector<std::int32_t> const tick_steps { 0, 1, 2, 4, 5, 6 }; // 3 is the new hour, which 12:30 does not need
    std::vector<std::int32_t> const is_valid_time_steps { 0, 1, 2 };
    std::vector<std::int32_t> make_steps;
    for (std::int32_t step = 0; step <= make_end; ++step)
        make_steps.push_back(step);

    std::vector<ExpectedLife> lives { { "root's creation", "", { 0 } }, { "make", "root's creation @0", make_steps } };
    // Steps 0 and 13 are left out because make calls nothing there.
    for (std::int32_t step = 1; step < make_end; ++step) {
        std::string const caller = "make @" + std::to_string(step);
        for (Creation const& creation : creations)
            if (creation.step == step)
                lives.push_back({ "is_valid_time", caller, is_valid_time_steps });
        for (ClockCalls const& calls : clock_calls) {
            if (calls.set_step == step) {
                lives.push_back({ "set", caller, set_steps });
                lives.push_back({ "is_valid_time", "set @1", is_valid_time_steps });
            }
            if (calls.set_step + 1 == step)
                lives.push_back({ "tick", caller, tick_steps });
        }
    }
    return lives;
}

// Two reads are needed: a slot holds the address of a variable, and the variable holds the
// reference. The result is 0 for a void variable. m_slot_start must have been set before.
std::uint64_t MakeRunCheck::local(std::size_t slot) const { return m_view.reference_at(m_view.reference_at(m_slot_start + slot * sizeof(Reference))); }

std::vector<std::string> MakeRunCheck::check(ProgramState const& state)
{
    std::vector<std::string> faults;
    std::uint64_t const root = m_view.root_object();
    if (state.records.empty()) {
        faults.push_back("record_stack is empty: the outermost frame is missing");
        return faults;
    }
    expect_frame(faults, 0, state.records[0], "root's creation", type::meridor, root, true);
    if (state.records[0].is_frame() && state.records[0].step != 0)
        faults.push_back(where(0, state.records[0]) + ": step " + std::to_string(state.records[0].step) + ", expected 0");
    // With the outermost frame alone, make is not on the stack, and there are no slots to read.
    if (state.records.size() == 1)
        return faults;

    if (m_slot_start == 0) { // make's frame is new: its seven slots are the top ones.
        // Done once and kept for later snapshots. It is right only if the first snapshot that
        // shows make is taken while its slots are still topmost: seven slots of 8 bytes put the
        // start 56 bytes below local_top.
        m_slot_start = state.local_top - slot_count * sizeof(Reference);
        // The last slot should lead to the root object, which confirms that the start was placed
        // correctly.
        if (local(target) != root)
            faults.push_back("make's last slot holds " + hex(local(target)) + ", expected the root object " + hex(root));
    }
    expect_frame(faults, 1, state.records[1], "make", type::meridor, root);
    // What lies above is judged by make's step and slots, which mean nothing if the frames beneath
    // are wrong.
    if (faults.empty())
        check_above_make(state, faults);
    return faults;
}

// Make's step selects one of three cases: a creation with its invariant, a call of set or tick, or
// a step that allows nothing above make. The clocks are checked first, whichever case follows.
void MakeRunCheck::check_above_make(ProgramState const& state, std::vector<std::string>& faults)
{
    std::int32_t const step = state.records[1].step;
    if (step < 0 || step > make_end) {
        faults.push_back(where(1, state.records[1]) + ": step out of make's steps 0 to 13");
        return;
    }
    auto const time_of = [&](std::uint64_t clock) {
        ObjectSeen const seen = m_view.object(clock);
        return Time { seen.hour, seen.minute };
    };
    // One matching time is enough; otherwise a single fault names all the allowed ones, joined by
    // "or".
    auto const expect_time = [&](std::string const& clock, std::uint64_t reference, std::vector<Time> const& allowed, std::string const& when) {
        Time const seen = time_of(reference);
        for (Time const& time : allowed)
            if (seen == time)
                return;
        std::string expected;
        for (Time const& time : allowed)
            expected += (expected.empty() ? "" : " or ") + text_of(time);
        faults.push_back(clock + " reads " + text_of(seen) + " " + when + ", expected " + expected);
    };

    // The locals that the creations fill.
    if (step == 0 && (local(new_clock) || local(reference_clock) || local(referenced_clock)))
        faults.push_back("a clock is created before make @1 begins");
    // Step 1 itself is left open, since a snapshot there may come before or after the assignment.
    // Step 10 is left open in the same way for referenced_clock.
    if (step >= 2 && !local(reference_clock))
        faults.push_back("reference_clock is void at make @" + std::to_string(step) + ": the creation of step 1 is not done");
    if (step < 10 && local(referenced_clock))
        faults.push_back("referenced_clock is set at make @" + std::to_string(step) + ", before its creation at step 10");
    if (step >= 11 && !local(referenced_clock))
        faults.push_back("referenced_clock is void at make @" + std::to_string(step) + ": the creation of step 10 is not done");

    std::size_t const above = 2;
    bool const has_callee = state.records.size() > above;
    for (ClockCalls const& calls : clock_calls) {
        std::uint64_t const clock = local(calls.clock);
        if (!clock)
            continue;
        std::uint32_t const header = m_view.object(clock).type_word;
        if (header != calls.header_word)
            faults.push_back(std::string(slot_names[calls.clock]) + " has the header word " + hex(header) + ", expected " + hex(calls.header_word));
        // While a routine runs on this clock, its time depends on the callee's step and is checked
        // further down. The other clocks are still checked here, so a routine that writes to the
        // wrong clock shows up.
        bool const in_call = step == calls.set_step || step == calls.set_step + 1;
        if (!in_call || !has_callee)
            expect_time(slot_names[calls.clock], clock, times_in_make(calls, step), "at make @" + std::to_string(step));
    }

    for (Creation const& creation : creations) {
        if (creation.step != step)
            continue;
        // The clause is not pushed yet or is already gone; both are normal within the step.
        if (!has_callee)
            return;
        RecordSeen const& clause = state.records[above];
        expect_clause(faults, above, clause, RecordKind::class_invariant);
        // The invariant is checked on the object that new_clock refers to, not through the
        // variable that receives the clock in the end.
        if (clause.object != local(new_clock))
            faults.push_back(where(above, clause) + ": object " + hex(clause.object) + ", expected new_clock " + hex(local(new_clock)));
        else if (m_view.object(clause.object).type() != creation.type)
            faults.push_back(where(above, clause) + ": the object's type is " + std::to_string(m_view.object(clause.object).type())
                + ", expected " + std::to_string(creation.type));
        // A clause by itself is allowed: its query may not have begun, or may have returned.
        if (state.records.size() > above + 1) {
            RecordSeen const& query = state.records[above + 1];
            expect_frame(faults, above + 1, query, "is_valid_time", creation.invariant_writer, clause.object);
            expect_step_in(faults, above + 1, query, { 0, 1, 2 });
        }
        // The clause is at index 2 and its query at 3, so a record from index 4 on is a fault.
        expect_nothing_above(faults, state, above + 2, "an invariant's is_valid_time");
        return;
    }

    for (ClockCalls const& calls : clock_calls) {
        bool const is_set = step == calls.set_step;
        if (!is_set && step != calls.set_step + 1)
            continue;
        if (!has_callee)
            return;
        std::uint64_t const clock = local(calls.clock);
        RecordSeen const& frame = state.records[above];
        // Earlier clock checks may have added faults already, so the count tells whether this
        // frame added its own. If it did, its step cannot be relied on and the rest is dropped.
        std::size_t const known = faults.size();
        expect_frame(faults, above, frame, is_set ? "set" : "tick", calls.writer, clock);
        if (faults.size() > known)
            return;
        expect_step_in(faults, above, frame, is_set ? std::vector<std::int32_t> { 0, 1, 2, 3, 4, 5, 6 } : std::vector<std::int32_t> { 0, 1, 2, 4, 5, 6 });
        expect_time(slot_names[calls.clock], clock, is_set ? times_in_set(frame.step) : times_in_tick(frame.step), "while " + name_of(frame) + " runs on it");

        // `next` is the first index where no record belongs; each clause or query that the step
        // allows moves it up.
        std::size_t next = above + 1;
        if (state.records.size() > next) {
            RecordSeen const& clause = state.records[next];
            if (is_set && frame.step == 1) {
                expect_clause(faults, next, clause, RecordKind::precondition);
                if (state.records.size() > next + 1) {
                    RecordSeen const& query = state.records[next + 1];
                    expect_frame(faults, next + 1, query, "is_valid_time", calls.writer, clock);
                    expect_step_in(faults, next + 1, query, { 0, 1, 2 });
                }
                // Moves past both the clause at index 3 and the query at 4, even when the query is
                // absent, because expect_nothing_above accepts an index beyond the top.
                next += 2;
            } else if (frame.step == 4 || frame.step == 5) {
                // Steps 4 and 5 are postconditions in set and tick alike, and these clauses call
                // no query.
                expect_clause(faults, next, clause, RecordKind::postcondition);
                next += 1;
            }
        }
        expect_nothing_above(faults, state, next, name_of(frame));
        return;
    }
    // Reached at steps 0 and 13, which neither table names.
    expect_nothing_above(faults, state, above, "make @" + std::to_string(step));
}

// Snapshots must come in the order of the run. m_open holds, for each stack position, the index in
// m_lives of the life open there, or `none`.
void FrameLives::observe(ProgramState const& state, std::size_t instruction)
{
    constexpr std::size_t none = SIZE_MAX;
    std::size_t const count = state.records.size();
    if (m_open.size() < count)
        m_open.resize(count, none);
    // Runs over all positions ever used, not just the current ones, so that lives whose frames
    // were popped are closed.
    for (std::size_t index = 0; index < m_open.size(); ++index) {
        RecordSeen const* record = index < count ? &state.records[index] : nullptr;
        std::size_t& open = m_open[index];
        if (open != none) {
            FrameLife& life = m_lives[open];
            // A frame counts as the same one while its position, routine and target agree; the
            // same routine on another clock opens a new life.
            if (!record || !record->is_frame() || record->routine != life.routine || record->target != life.target) {
                life.open = false; // popped, or another record there now
                open = none;
            }
        }
        if (!record || !record->is_frame())
            continue;
        if (open == none) {
            std::string caller;
            // Clause records are passed over, so a query run by set's precondition gets "set @1"
            // as its caller. At index 0 the loop does not run and the caller stays empty, as
            // expected_lives has it for the root's creation.
            for (std::size_t below = index; below-- > 0;)
                if (state.records[below].is_frame()) {
                    // The caller's step is fixed when the callee is first seen and does not follow
                    // later steps.
                    caller = name_of(state.records[below]);
                    break;
                }
            open = m_lives.size();
            m_lives.push_back({ record->routine, caller, index, record->target, {}, {} });
        }
        FrameLife& life = m_lives[open];
        // Only a change of step is recorded: snapshots at steps 0, 0, 1, 1, 2 leave 0, 1, 2.
        // first_seen grows together with steps, so equal indexes belong together.
        if (life.steps.empty() || life.steps.back() != record->step) {
            life.steps.push_back(record->step);
            life.first_seen.push_back(instruction);
        }
    }
}

} // namespace meridor::testing
