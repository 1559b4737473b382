#include "runtime/failure_report.h"

#include <cstdint>

#include "runtime/class_table.h"

namespace meridor {

namespace {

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
constexpr std::size_t unlimited = SIZE_MAX;

// Builds the report in a fixed buffer. Spaces are held back until something other than a space
// follows on the same line, so no line ends in spaces and what is written is always the start
// of the whole report: once the buffer is full, everything after is dropped.
class ReportWriter {
public:
    ReportWriter(char* buffer, std::size_t capacity)
        : m_buffer(buffer)
        , m_capacity(capacity)
    {
    }

    std::size_t size() const { return m_size; }
    std::size_t column() const { return m_column; }

    void put(char c)
    {
        if (c == ' ') {
            ++m_pending_spaces;
            ++m_column;
            return;
        }
        if (c == '\n') {
            m_pending_spaces = 0;
            m_column = 0;
        } else {
            for (; m_pending_spaces > 0; --m_pending_spaces)
                store(' ');
            ++m_column;
        }
        store(c);
    }

    void put(char const* text, std::size_t limit = unlimited)
    {
        for (; limit > 0 && *text; --limit)
            put(*text++);
    }

    void repeat(char c, std::size_t count)
    {
        while (count-- > 0)
            put(c);
    }

    void decimal(std::uint64_t value)
    {
        char digits[20];
        std::size_t count = 0;
        do {
            digits[count++] = char('0' + value % 10);
            value /= 10;
        } while (value != 0);
        while (count > 0)
            put(digits[--count]);
    }

    void hexadecimal_16(std::uint64_t value)
    {
        for (int shift = 60; shift >= 0; shift -= 4)
            put("0123456789ABCDEF"[(value >> shift) & 0xF]);
    }

    // Pads the field that began at `start` to `width`, as "%-*s" does: a longer field is kept
    // whole and pushes what follows to the right.
    void pad_from(std::size_t start, std::size_t width)
    {
        while (m_column - start < width)
            put(' ');
    }

private:
    void store(char c)
    {
        if (m_size < m_capacity) // Once full, everything after is dropped.
            m_buffer[m_size++] = c;
    }

    char* m_buffer;
    std::size_t m_capacity;
    std::size_t m_size = 0;
    std::size_t m_column = 0;
    std::size_t m_pending_spaces = 0;
};

// One line of the table: four fields under the heading's columns, each written by a callable or
// given as text (blank when nullptr), then padded as "%-*s" pads.
class TableLine {
public:
    explicit TableLine(ReportWriter& out)
        : m_out(out)
    {
    }

    template <typename Field>
    TableLine& field(std::size_t width, Field&& write)
    {
        if (m_fields++ > 0)
            m_out.put(' ');
        std::size_t const start = m_out.column();
        write();
        m_out.pad_from(start, width);
        return *this;
    }

    TableLine& text(std::size_t width, char const* value, std::size_t limit = unlimited)
    {
        return field(width, [&] {
            if (value)
                m_out.put(value, limit);
        });
    }

    void end() { m_out.put('\n'); }

private:
    ReportWriter& m_out;
    int m_fields = 0;
};

void rule(ReportWriter& out, char c)
{
    out.repeat(c, rule_width);
    out.put('\n');
}

void header(ReportWriter& out, char const* program_name, bool out_of_memory)
{
    out.put('\n');
    out.put(program_name ? program_name : "");
    out.put(": system execution failed.\n");
    out.put("Following is the set of recorded exceptions");
    if (out_of_memory)
        out.put(".\nHowever, an 'out of memory' occurred and might have spoilt the stack");
    out.put(":\n\n");
    rule(out, '-');
    TableLine(out)
        .text(class_width, "Class / Object", class_width)
        .text(routine_width, "Routine", routine_width)
        .text(nature_width, "Nature of exception", nature_width)
        .text(effect_width, "Effect", effect_width)
        .end();
    rule(out, '-');
}

void entry(ReportWriter& out, TraceEntry const& e)
{
    bool const has_object = e.object != nullptr;
    TableLine(out)
        .text(class_width, has_object ? class_name_of(e.object_type) : nullptr, class_limit)
        .field(routine_width, [&] {
            if (!e.routine)
                return;
            out.put(e.routine, routine_limit);
            if (e.step >= 1) {
                out.put(" @");
                out.decimal(std::uint64_t(e.step));
            }
        })
        .field(nature_width, [&] {
            if (e.tag) {
                out.put(e.tag, tag_limit);
                out.put(':');
            }
        })
        .text(effect_width, nullptr)
        .end();

    bool const names_origin = (!has_object || e.object_type != e.origin) && e.origin >= 0;
    TableLine(out)
        .field(class_width, [&] {
            if (has_object) {
                out.put('<');
                out.hexadecimal_16(std::uint64_t(reinterpret_cast<std::uintptr_t>(e.object)));
                out.put('>');
            }
        })
        .field(routine_width, [&] {
            if (names_origin) {
                out.put("(From ");
                out.put(class_name_of(e.origin), class_limit);
                out.put(')');
            }
        })
        .text(nature_width, exception_text(e.code))
        .text(effect_width, effect_text(e.effect))
        .end();

    rule(out, e.effect == Effect::retry ? '=' : '-');
}

void omission(ReportWriter& out, std::size_t omitted)
{
    out.put("... ");
    out.decimal(omitted);
    out.put(omitted == 1 ? " more entry not shown ...\n" : " more entries not shown ...\n");
    rule(out, '-');
}

} // namespace

std::size_t format_failure_report(ExceptionTrace const& trace, char const* program_name, char* buffer, std::size_t capacity)
{
    ReportWriter out(buffer, capacity);
    header(out, program_name, trace.out_of_memory);

    std::size_t const count = trace.count < trace_capacity ? trace.count : trace_capacity;
    // A full trace keeps its last entry after the cut, so the omission stands before it; a
    // trace that was cut without its last entry ends with the omission.
    std::size_t const cut = count == trace_capacity ? count - 1 : count;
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
