#pragma once

// What make's run must show at every instant, as a program outside it can read it: which records
// lie on record_stack, what each holds, and what the clocks hold at each step.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/trace/program_view.h"

namespace meridor::testing {

// Checks the stacks and the clocks at instants where no stack change is under way, one after
// another in program order. Every fault is a sentence naming the record and what was expected.
class MakeRunCheck {
public:
    explicit MakeRunCheck(ProgramView const& view)
        : m_view(view)
    {
    }

    std::vector<std::string> check(ProgramState const& state);

private:
    void check_make(RecordSeen const& make, std::vector<std::string>& faults);
    void check_above_make(ProgramState const& state, std::vector<std::string>& faults);
    std::uint64_t local(std::size_t slot) const;

    ProgramView const& m_view;
    std::uint64_t m_slot_start = 0; // make's first local_stack slot, once its frame is seen
};

// One call frame from its push to its pop, and the distinct step numbers it held, in order.
struct FrameLife {
    std::string routine;
    std::string caller; // the nearest frame beneath at the push, as "make @4"
    std::size_t index;  // on record_stack, from the bottom
    std::uint64_t target;
    std::vector<std::int32_t> steps;
    std::vector<std::size_t> first_seen; // for each step, the instruction that first showed it
    bool open = true;
};

class FrameLives {
public:
    void observe(ProgramState const& state, std::size_t instruction);
    std::vector<FrameLife> const& lives() const { return m_lives; }

private:
    std::vector<FrameLife> m_lives;
    std::vector<std::size_t> m_open; // for each record index, the life there (SIZE_MAX: none)
};

// The frames of make's run in the order of their pushes, each with the steps it must show.
struct ExpectedLife {
    std::string routine;
    std::string caller;
    std::vector<std::int32_t> steps;
};
std::vector<ExpectedLife> expected_lives();

} // namespace meridor::testing
