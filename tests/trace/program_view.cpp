#include "tests/trace/program_view.h"

#include <algorithm>
#include <cstddef>
#include <stdexcept>

#include "runtime/class_table.h"
#include "runtime/local_stack.h"

namespace meridor::testing {

namespace {

std::uint64_t address_of(void const* pointer) { return reinterpret_cast<std::uintptr_t>(pointer); }

} // namespace

ProgramView::ProgramView(Tracee const& tracee, ElfSymbols const& symbols)
    : m_tracee(tracee)
    , m_record_stack(symbols.address_of("_ZN7meridor12record_stackE"))
    , m_local_stack(symbols.address_of("_ZN7meridor11local_stackE"))
    , m_signal_hold_depth(symbols.address_of("_ZN7meridor17signal_hold_depthE"))
    , m_root_object(symbols.address_of("_ZN7meridor11root_objectE"))
    , m_class_table(symbols.address_of("_ZN7meridor11class_tableE"))
{
}

int ProgramView::signal_hold_depth() const { return m_tracee.read<int>(m_signal_hold_depth); }

std::uint64_t ProgramView::root_object() const { return m_tracee.read<std::uint64_t>(m_root_object); }

std::uint64_t ProgramView::reference_at(std::uint64_t location) const { return m_tracee.read<std::uint64_t>(location); }

ObjectSeen ProgramView::object(std::uint64_t reference) const
{
    ObjectSeen seen;
    seen.type_word = m_tracee.read<Header>(reference - sizeof(Header)).type_word;
    seen.hour = m_tracee.read<std::int32_t>(reference);
    seen.minute = m_tracee.read<std::int32_t>(reference + 4);
    return seen;
}

std::string ProgramView::text(std::uint64_t address) const
{
    auto known = m_texts.find(address);
    if (known != m_texts.end())
        return known->second;
    std::string value;
    try {
        value = m_tracee.read_text(address);
    } catch (std::runtime_error const&) {
        value = "<unreadable text at " + std::to_string(address) + ">";
    }
    return m_texts[address] = value;
}

std::string ProgramView::class_name(DynamicType type) const
{
    auto const table = m_tracee.read<ClassTable>(m_tracee.read<std::uint64_t>(m_class_table));
    if (type < 0 || std::size_t(type) >= table.entries.size())
        return "";
    auto const entry = m_tracee.read<ClassEntry>(address_of(table.entries.data() + type));
    return text(address_of(entry.class_name));
}

ProgramState ProgramView::state() const
{
    ProgramState state;
    auto const stack = m_tracee.read<RecordStack>(m_record_stack);
    state.local_top = address_of(m_tracee.read<LocalStack>(m_local_stack).top);

    // The chunks in use, from the current one back to the first.
    std::vector<std::pair<std::uint64_t, std::size_t>> chunks; // records' address, count
    std::uint64_t const top = address_of(stack.top);
    for (std::uint64_t chunk = address_of(stack.current); chunk;) {
        std::uint64_t const records = chunk + offsetof(RecordChunk, records);
        std::size_t const count = chunks.empty() ? (top - records) / sizeof(Record) : record_chunk_size;
        if (count > record_chunk_size)
            throw std::runtime_error("record_stack's top lies outside its current chunk");
        chunks.emplace_back(records, count);
        chunk = m_tracee.read<std::uint64_t>(chunk + offsetof(RecordChunk, previous));
    }
    std::reverse(chunks.begin(), chunks.end());

    std::vector<Record> raw;
    for (auto const& [records, count] : chunks) {
        raw.resize(count);
        if (count > 0)
            m_tracee.read(records, raw.data(), count * sizeof(Record));
        for (std::size_t i = 0; i < count; ++i) {
            Record const& record = raw[i];
            RecordSeen seen;
            seen.address = records + i * sizeof(Record);
            seen.kind = record.head.kind;
            if (seen.is_frame()) {
                seen.retrying = record.frame.retrying;
                seen.in_exception_handler = record.frame.in_exception_handler;
                seen.step = record.frame.step;
                seen.resume_point = reinterpret_cast<std::uintptr_t>(record.frame.resume_point);
                seen.target = address_of(record.frame.target);
                seen.routine = text(address_of(record.frame.routine_name));
                seen.origin = record.frame.origin;
            } else {
                seen.object = address_of(record.clause.object);
            }
            state.records.push_back(seen);
        }
    }
    return state;
}

} // namespace meridor::testing
