#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "runtime/object.h"
#include "runtime/record_stack.h"
#include "tests/trace/elf_symbols.h"
#include "tests/trace/tracee.h"

namespace meridor::testing {

// One record of record_stack as the traced program holds it. Addresses are the program's.
struct RecordSeen {
    std::uint64_t address = 0;
    RecordKind kind {};
    // A call frame's fields.
    std::uint8_t retrying = 0;
    std::uint8_t in_exception_handler = 0;
    std::int32_t step = 0;
    std::uint64_t resume_point = 0;
    std::uint64_t target = 0;
    std::string routine;
    DynamicType origin = 0;
    // A clause record's object (an invariant clause's only).
    std::uint64_t object = 0;

    bool is_frame() const { return kind == RecordKind::call_frame; }
};

// The stacks at one instant of the traced program.
struct ProgramState {
    std::vector<RecordSeen> records; // bottom first
    std::uint64_t local_top = 0;
};

// An object's header word and, for a clock, its time.
struct ObjectSeen {
    std::uint32_t type_word = 0;
    std::int32_t hour = 0;
    std::int32_t minute = 0;
    DynamicType type() const { return DynamicType(type_word & dynamic_type_bits); }
};

// Reads the run-time's state out of a traced MERIDOR, finding it through the program's symbol
// table and laying it out by the run-time's own headers.
class ProgramView {
public:
    ProgramView(Tracee const& tracee, ElfSymbols const& symbols);

    int signal_hold_depth() const;
    ProgramState state() const;
    std::uint64_t root_object() const;
    std::uint64_t reference_at(std::uint64_t location) const;
    ObjectSeen object(std::uint64_t reference) const;
    // The class name of a dynamic type, from the program's class table.
    std::string class_name(DynamicType type) const;

private:
    std::string text(std::uint64_t address) const;

    Tracee const& m_tracee;
    std::uint64_t m_record_stack;
    std::uint64_t m_local_stack;
    std::uint64_t m_signal_hold_depth;
    std::uint64_t m_root_object;
    std::uint64_t m_class_table;
    mutable std::map<std::uint64_t, std::string> m_texts; // routine names by address
};

} // namespace meridor::testing
