/*
 * Turns a recorded exception trace into the text of the failure report: a heading, then two table
 * lines and a rule for each entry. Entries are first gathered through add_trace_entry, which
 * bounds the trace, and are formatted later by format_failure_report into the caller's buffer. One
 * RawWriter carries all the output, and its column lets TableLine pad fields that are written
 * piece by piece.
 */
#include "runtime/failure_report.h"

#include <cstdint>

#include "runtime/class_table.h"
#include "runtime/raw_writer.h"

namespace meridor {

namespace {

// The four column widths and the three spaces between them: 19 + 22 + 29 + 6 + 3 = 79.
constexpr std::size_t rule_width = 79;

// The heading's four columns, one space apart.
constexpr std::size_t class_width = 19;
constexpr std::size_t routine_width = 22;
constexpr std::size_t nature_width = 29;
constexpr std::size_t effect_width = 6;

// The longest part of a field that the report shows.
constexpr std::size_t routine_limit = 240;
constexpr std::size_t tag_limit = 255;
constexpr std::size_t class_limit = 1000;

// One line of the table: four fields under the heading's columns, each written by a callable or
// given as text (blank when nullptr), then padded as "%-*s" pads.
class TableLine {
public:
    explicit TableLine(RawWriter& out)
        : m_out(out)
    {
    }

    template <typename Field>
    TableLine& field(std::size_t width, Field&& write)
    {
        if (m_fields++ > 0)
            m_out.put(' ');
        // Taken after the separating space, so that only the field's own characters count towards
        // its width. A class name of 25 characters in the column of 19 gets no padding and pushes
        // the rest of its line to the right.
        std::size_t const start = m_out.column();
        write();
        m_out.pad_from(start, width);
        return *this;
    }

    TableLine& text(std::size_t width, char const* value, std::size_t limit = SIZE_MAX)
    {
        return field(width, [&] {
            if (value)
                m_out.text(value, limit);
        });
    }

    void end() { m_out.put('\n'); }

private:
    RawWriter& m_out;
    int m_fields = 0;
};

void rule(RawWriter& out, char c)
{
    out.repeat(c, rule_width);
    out.put('\n');
}

void header(RawWriter& out, char const* program_name, bool out_of_memory)
{
    out.put('\n');
    out.text(program_name ? program_name : "");
    out.text(": system execution failed.\n");
    out.text("Following is the set of recorded exceptions");
    if (out_of_memory)
        out.text(".\nHowever, an 'out of memory' occurred and might have spoilt the stack");
    out.text(":\n\n");
    rule(out, '-');
    // The temporary lives until the end of the whole expression, so the reference that each call
    // returns stays valid through end().
    TableLine(out)
        .text(class_width, "Class / Object", class_width)
        .text(routine_width, "Routine", routine_width)
        .text(nature_width, "Nature of exception", nature_width)
        .text(effect_width, "Effect", effect_width)
        .end();
    rule(out, '-');
}

void entry(RawWriter& out, TraceEntry const& e)
{
    bool const has_object = e.object != nullptr;
    TableLine(out)
        .text(class_width, has_object ? class_name_of(e.object_type) : nullptr, class_limit)
        .field(routine_width, [&] {
            if (!e.routine)
                return;
            out.text(e.routine, routine_limit);
            // Step 3 of a routine make shows as "make @3". Steps of 0 or less are left out, so the
            // cast to unsigned never meets a negative value.
            if (e.step >= 1) {
                out.text(" @");
                out.decimal(std::uint64_t(e.step));
            }
        })
        .field(nature_width, [&] {
            if (e.tag) {
                out.text(e.tag, tag_limit);
                out.put(':');
            }
        })
        .text(effect_width, nullptr)
        .end();

    // The origin is named only where it adds something. For an object of type 7, a routine written
    // for type 4 gives "(From" and the name of type 4, while one written for type 7 leaves the
    // field blank. Without an object, any known origin is named.
    bool const names_origin = (!has_object || e.object_type != e.origin) && e.origin >= 0;
    TableLine(out)
        .field(class_width, [&] {
            if (has_object) {
                out.put('<');
                out.hexadecimal(std::uint64_t(reinterpret_cast<std::uintptr_t>(e.object)), 16);
                out.put('>');
            }
        })
        .field(routine_width, [&] {
            if (names_origin) {
                out.text("(From ");
                out.text(class_name_of(e.origin), class_limit);
                out.put(')');
            }
        })
        .text(nature_width, exception_text(e.code))
        .text(effect_width, effect_text(e.effect))
        .end();

    rule(out, e.effect == Effect::retry ? '=' : '-');
}

void omission(RawWriter& out, std::size_t omitted)
{
    out.text("... ");
    out.decimal(omitted);
    out.text(omitted == 1 ? " more entry not shown ...\n" : " more entries not shown ...\n");
    rule(out, '-');
}

} // namespace

char const* effect_text(Effect effect)
{
    switch (effect) {
    case Effect::fail: return "Fail";
    case Effect::pass: return "Pass";
    case Effect::retry: return "Retry";
    case Effect::rescue: return "Rescue";
    case Effect::exit: return "Exit";
    case Effect::bye: return "Bye";
    case Effect::panic: return "Panic";
    case Effect::fatal: return "Fatal";
    }
    // Reached only by a value outside the enumeration; with no default label, a compiler can still
    // warn about an effect that lacks a case.
    return "";
}

void add_trace_entry(ExceptionTrace& trace, TraceEntry const& entry, bool last)
{
    // The last slot is held back: of 64, ordinary entries take slots 0 to 62 and further ones are
    // only counted, while an entry passed as last may still take slot 63. Once that is filled,
    // even a last entry is just counted.
    if (trace.count < trace_capacity - 1 || (last && trace.count < trace_capacity))
        trace.entries[trace.count++] = entry;
    else
        ++trace.omitted;
}

TraceEntry trace_entry(ExceptionCode code, Effect effect, char const* routine, std::int32_t step, char const* tag,
    Reference object, DynamicType origin)
{
    // Without an object no header is read. The report later uses this stored type and prints the
    // object's address without following it.
    return TraceEntry { code, effect, routine, step, tag, object, object ? dynamic_type_of(object) : -1, origin };
}

std::size_t format_failure_report(ExceptionTrace const& trace, char const* program_name, char* buffer, std::size_t capacity)
{
    RawWriter out(buffer, capacity);
    header(out, program_name, trace.out_of_memory);

    std::size_t const count = trace.count < trace_capacity ? trace.count : trace_capacity;
    // A full trace keeps its last entry after the cut, so the omission stands before it; a
    // trace that was cut without its last entry ends with the omission.
    std::size_t const cut = count == trace_capacity ? count - 1 : count;
    // After 70 ordinary entries and a last one, entries 0 to 62 are printed, then the omission of
    // 7, then entry 63. Without the last one the count is 63, cut equals it, and the omission is
    // written after the loop.
    for (std::size_t i = 0; i < count; ++i) {
        if (i == cut && trace.omitted > 0)
            omission(out, trace.omitted);
        entry(out, trace.entries[i]);
    }
    if (cut == count && trace.omitted > 0)
        omission(out, trace.omitted);
    return out.size();
}

} // namespace meridor
