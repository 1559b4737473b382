/*
 * Checks the text of failure reports made from hand-built traces. The fixture points the global
 * class_table at a small table of its own, trace_of fills an ExceptionTrace, and report_text turns
 * that into the string under test. Some tests compare whole reports with literal text, some
 * rebuild single fields with printf formats, and others look at omitted entries or at how a report
 * is cut to its buffer. Entries name types by their index in the installed names, so the names
 * must be in place before a report is formatted.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/class_table.h"
#include "runtime/failure_report.h"
#include "tests/support/report_text.h"

namespace meridor::testing {
namespace {

// No object lives at the addresses given here, such as 0x10, so formatting may print a reference
// but must not read through it.
Reference at(std::uintptr_t address) { return reinterpret_cast<Reference>(address); }

// A trace made by hand, as the unwinding would leave it.
ExceptionTrace trace_of(std::vector<TraceEntry> const& entries, bool out_of_memory = false, std::size_t omitted = 0)
{
    // The trace starts zeroed, with count 0, and has a fixed number of slots, so a caller passes
    // at most trace_capacity entries. Routine and tag are kept as pointers: their texts must
    // outlive the trace.
    ExceptionTrace trace {};
    for (TraceEntry const& e : entries)
        trace.entries[trace.count++] = e;
    trace.omitted = omitted;
    trace.out_of_memory = out_of_memory;
    return trace;
}

std::vector<std::string> lines_of(std::string const& text)
{
    std::vector<std::string> lines;
    std::size_t from = 0;
    // A line counts only once its newline is found: text after the last newline is left out.
    for (std::size_t nl; (nl = text.find('\n', from)) != std::string::npos; from = nl + 1)
        lines.push_back(text.substr(from, nl - from));
    return lines;
}

std::string printed(char const* format, auto... values)
{
    // Wide enough for the longest field built here, a name cut to 1000 characters inside its From
    // brackets.
    char line[4096];
    std::snprintf(line, sizeof line, format, values...);
    return line;
}

// Types 0 to 3 with the names a report shows; a test may put more names in.
class ReportFormat : public ::testing::Test {
protected:
    void SetUp() override
    {
        // class_table is global, so the previous one is kept and put back in TearDown; otherwise
        // later tests would use a table inside a destroyed fixture.
        m_saved = class_table;
        install({ "ANY", "MERIDOR", "CLOCK_EXPANDED", "CLOCK_REFERENCED" });
    }
    void TearDown() override { class_table = m_saved; }

    void install(std::vector<std::string> names)
    {
        // The names are moved into the fixture before c_str() is taken from them. The entries hold
        // those pointers, so m_names must not change until the next install rebuilds the entries.
        m_names = std::move(names);
        m_entries.clear();
        for (std::string const& name : m_names)
            m_entries.push_back(ClassEntry { 0, name.c_str(), nullptr, nullptr, nullptr, 0, nullptr, nullptr });
        // One size per name, all 0; the reports checked here are compared by names and addresses,
        // not sizes.
        m_sizes.assign(m_names.size(), 0);
        m_table = ClassTable { m_entries, m_sizes };
        class_table = &m_table;
    }

    // The two lines of a report's only entry.
    static std::pair<std::string, std::string> entry_lines(TraceEntry const& entry)
    {
        std::vector<std::string> lines = lines_of(report_text(trace_of({ entry })));
        return { lines.at(7), lines.at(8) };
    }

private:
    ClassTable const* m_saved = nullptr;
    std::vector<std::string> m_names;
    std::vector<ClassEntry> m_entries;
    std::vector<std::uint32_t> m_sizes;
    ClassTable m_table {};
};

// Indexes into the names that SetUp installs. They no longer fit once a test installs other names.
constexpr DynamicType meridor_type = 1, expanded_type = 2, referenced_type = 3;

// Columns start at 0, 20, 43 and 73, and a six-letter effect such as Rescue ends a row at 79, the
// width of the rule between entries.
std::string const dashes(79, '-');

struct GoldenCase {
    char const* name;
    ExceptionTrace trace;
    std::string expected;
};
// GoogleTest finds this by its name and parameter types, and then prints the case name instead of
// the bytes of the structure.
void PrintTo(GoldenCase const& c, std::ostream* out) { *out << c.name; }

class GoldenReport : public ReportFormat, public ::testing::WithParamInterface<GoldenCase> { };

TEST_P(GoldenReport, IsTheExpectedText)
{
    EXPECT_EQ(report_text(GetParam().trace), GetParam().expected);
}

// The cases cover the fields that may be blank. The class that an entry comes from is shown only
// when it differs from the object's type: types 3 and 2 give (From CLOCK_EXPANDED), types 1 and 1
// give nothing. A null object has no address, step 0 has no @, and a null tag has no colon. Type
// 99 lies outside the four installed names, so its name stays blank while its address is still
// shown. An entry that ends in Retry is closed with = signs instead of dashes.
INSTANTIATE_TEST_SUITE_P(Traces, GoldenReport,
    ::testing::Values(
        GoldenCase { "precondition_from_a_callee",
            trace_of({
                { ExceptionCode::precondition, Effect::fail, "set", 1, "arguments_valid", at(0x7F12345678A0), referenced_type, expanded_type },
                { ExceptionCode::routine_failure, Effect::fail, "make", 11, nullptr, at(0x7F1234567000), meridor_type, meridor_type },
                { ExceptionCode::routine_failure, Effect::exit, "root's creation", 0, nullptr, at(0x7F1234567000), meridor_type, meridor_type },
            }),
            report_head()
                + "CLOCK_REFERENCED    set @1                 arguments_valid:\n"
                  "<00007F12345678A0>  (From CLOCK_EXPANDED)  Precondition violated.        Fail\n"
                + dashes + "\n"
                + "MERIDOR             make @11\n"
                  "<00007F1234567000>                         Routine failure.              Fail\n"
                + dashes + "\n"
                + "MERIDOR             root's creation\n"
                  "<00007F1234567000>                         Routine failure.              Exit\n"
                + dashes + "\n" },
        GoldenCase { "out_of_memory_before_the_root_exists",
            trace_of(
                {
                    { ExceptionCode::out_of_memory, Effect::fail, "root's creation", 0, "call frame", nullptr, -1, meridor_type },
                    { ExceptionCode::routine_failure, Effect::exit, "root's creation", 0, nullptr, nullptr, -1, meridor_type },
                },
                true),
            report_head("meridor", true)
                + "                    root's creation        call frame:\n"
                  "                    (From MERIDOR)         Out of memory.                Fail\n"
                + dashes + "\n"
                + "                    root's creation\n"
                  "                    (From MERIDOR)         Routine failure.              Exit\n"
                + dashes + "\n" },
        GoldenCase { "fatal_error_without_any_frame",
            trace_of({
                { ExceptionCode::fatal_error, Effect::fatal, nullptr, 0, "no memory for the argument vector", nullptr, -1, -1 },
            }),
            report_head()
                + "                                           no memory for the argument vector:\n"
                  "                                           Fatal run-time error.         Fatal\n"
                + dashes + "\n" },
        GoldenCase { "retry_and_a_type_the_table_does_not_know",
            trace_of({
                { ExceptionCode::postcondition, Effect::retry, "tick", 5, "next_hour_set", at(0x10), 99, expanded_type },
                { ExceptionCode::routine_failure, Effect::rescue, "tick", 5, nullptr, at(0x10), expanded_type, expanded_type },
            }),
            report_head()
                + "                    tick @5                next_hour_set:\n"
                  "<0000000000000010>  (From CLOCK_EXPANDED)  Postcondition violated.       Retry\n"
                + std::string(79, '=') + "\n"
                + "CLOCK_EXPANDED      tick @5\n"
                  "<0000000000000010>                         Routine failure.              Rescue\n"
                + dashes + "\n" }),
    [](auto const& info) { return std::string(info.param.name); });

// Each field against the printf format it stands for, at and around the column widths and the
// precisions.
TEST_F(ReportFormat, FirstLineFieldsAreThoseOfPrintf)
{
    // The class column is 20 wide, so 19 letters still leave one space after them, while 20 leave
    // none.
    std::vector<std::string> const class_names = { "", "A", std::string(18, 'C'), std::string(19, 'C'), std::string(20, 'C'), std::string(45, 'C') };
    std::vector<std::string> names = { "ANY" };
    // ANY takes index 0, so the first name under test, the empty one, is type 1 and names[type] is
    // the name of that type.
    names.insert(names.end(), class_names.begin(), class_names.end());
    install(names);
    // The routine column is 23 wide, so 22 letters leave one space. The lengths 240 and 241 must
    // print alike, as the name is cut at 240 before the step is added.
    std::vector<std::string> const routines = { "r", std::string(17, 'r'), std::string(21, 'r'), std::string(22, 'r'), std::string(23, 'r'), std::string(240, 'r'), std::string(241, 'r'), std::string(300, 'r') };
    std::vector<std::int32_t> const steps = { -1, 0, 1, 9, 10, 2147483647 };
    // The colon counts too: 28 letters and a colon take 29 of the 30 columns. From 256 letters on,
    // the tag is cut to 255 and still gets its colon.
    std::vector<std::string> const tags = { "", std::string(27, 't'), std::string(28, 't'), std::string(29, 't'), std::string(255, 't'), std::string(256, 't'), std::string(400, 't') };

    for (std::size_t type = 1; type < names.size(); ++type)
        for (std::string const& routine : routines)
            for (std::int32_t step : steps)
                for (std::string const& tag : tags) {
                    // Object type and origin are the same, which keeps the From field out of the
                    // second line; only the first line is compared here.
                    TraceEntry entry { ExceptionCode::precondition, Effect::fail, routine.c_str(), step, tag.c_str(), at(0x1000), DynamicType(type), DynamicType(type) };
                    // Steps of -1 and 0 mean that no step is shown, so the @ appears from 1 on.
                    std::string routine_field = step >= 1 ? printed("%.240s @%d", routine.c_str(), step) : printed("%.240s", routine.c_str());
                    // An empty tag is not a null one: it still prints its colon, whereas a null
                    // tag leaves the field blank.
                    std::string expected = table_row(names[type], routine_field, printed("%.255s:", tag.c_str()), "");
                    ASSERT_EQ(entry_lines(entry).first + "\n", expected) << "type " << type << ", routine of " << routine.size() << ", step " << step << ", tag of " << tag.size();
                }
}

TEST_F(ReportFormat, SecondLineFieldsAreThoseOfPrintf)
{
    // The brackets and the word From add 7 characters, so 15 letters make 22 of the 23 columns.
    // The name is cut at 1000 letters, so the last two names print alike.
    std::vector<std::string> const names = { "ANY", "SHORT", std::string(14, 'O'), std::string(15, 'O'), std::string(16, 'O'), std::string(1000, 'O'), std::string(1001, 'O') };
    install(names);
    // Short addresses are filled with zeros to 16 digits: 0xABCDEF prints as <0000000000ABCDEF>.
    // Null is absent because it prints no address.
    std::vector<std::uintptr_t> const addresses = { 0x1, 0xABCDEF, 0x7FFF00001234, UINTPTR_MAX };
    std::vector<ExceptionCode> const codes = { ExceptionCode::no_more_memory, ExceptionCode::precondition, ExceptionCode::postcondition,
        ExceptionCode::class_invariant, ExceptionCode::routine_failure, ExceptionCode::signal, ExceptionCode::run_time_panic,
        ExceptionCode::fatal_error, ExceptionCode::out_of_memory };
    std::vector<Effect> const effects = { Effect::fail, Effect::pass, Effect::retry, Effect::rescue, Effect::exit, Effect::bye, Effect::panic, Effect::fatal };

    for (std::uintptr_t address : addresses)
        for (std::size_t origin = 1; origin < names.size(); ++origin)
            for (DynamicType object_type : { DynamicType(1), DynamicType(origin) })
                for (ExceptionCode code : codes)
                    for (Effect effect : effects) {
                        TraceEntry entry { code, effect, "r", 1, nullptr, at(address), object_type, DynamicType(origin) };
                        // With origin 1 both object types are 1 and the field is empty. With a
                        // later origin, object type 1 differs from it and brings the field in.
                        std::string from = object_type != DynamicType(origin) ? printed("(From %.1000s)", names[origin].c_str()) : "";
                        // The wording comes from the same functions that the runtime declares, so
                        // this checks where the words stand; the golden cases spell out a number
                        // of them.
                        std::string expected = table_row(printed("<%016lX>", (unsigned long)address), from, exception_text(code), effect_text(effect));
                        ASSERT_EQ(entry_lines(entry).second + "\n", expected) << "address " << address << ", origin " << origin << ", object type " << object_type;
                    }
}

TEST_F(ReportFormat, OmittedEntriesAreCountedBeforeTheLastEntry)
{
    // One omitted entry takes the singular wording and twelve take the plural.
    for (std::size_t omitted : { std::size_t(1), std::size_t(12) }) {
        ExceptionTrace trace {};
        // Stops one short of the capacity, leaving the last slot for the exit entry, so the trace
        // is full.
        for (std::size_t i = 0; i + 1 < trace_capacity; ++i)
            trace.entries[trace.count++] = { ExceptionCode::routine_failure, Effect::fail, "descend", 1, nullptr, at(0x20), expanded_type, expanded_type };
        trace.entries[trace.count++] = { ExceptionCode::routine_failure, Effect::exit, "root's creation", 0, nullptr, at(0x30), meridor_type, meridor_type };
        trace.omitted = omitted;

        std::string const report = report_text(trace);
        std::string const note = omitted == 1 ? "... 1 more entry not shown ...\n" : "... 12 more entries not shown ...\n";
        // Starts in the middle of a row, at the routine name, and runs through the last descend
        // entry, the note with its own rule, and the exit entry.
        std::string const ending = "descend @1\n<0000000000000020>                         Routine failure.              Fail\n" + dashes + "\n" + note
            + dashes + "\nMERIDOR             root's creation\n<0000000000000030>                         Routine failure.              Exit\n" + dashes + "\n";
        // Keeps the subtraction below from wrapping, which would make substr throw instead of
        // failing the test clearly.
        ASSERT_GE(report.size(), ending.size());
        EXPECT_EQ(report.substr(report.size() - ending.size()), ending);
        std::size_t const at_note = report.find(note);
        std::size_t entries_before = 0;
        // Counts the entries printed before the note. When no further match is found, find gives
        // npos, which is not below at_note, and the loop ends.
        for (std::size_t p = report.find("descend @1"); p < at_note; p = report.find("descend @1", p + 1))
            ++entries_before;
        EXPECT_EQ(entries_before, trace_capacity - 1);
    }
}

TEST_F(ReportFormat, TraceCutWithoutItsLastEntryEndsWithTheOmission)
{
    ExceptionTrace trace {};
    // Leaves the last slot unused and adds no exit entry, so the note has nothing to stand before
    // and closes the report with its rule.
    for (std::size_t i = 0; i + 1 < trace_capacity; ++i)
        trace.entries[trace.count++] = { ExceptionCode::routine_failure, Effect::fail, "descend", 1, nullptr, at(0x20), expanded_type, expanded_type };
    trace.omitted = 5;
    std::string const ending = "Fail\n" + dashes + "\n... 5 more entries not shown ...\n" + dashes + "\n";
    std::string const report = report_text(trace);
    EXPECT_EQ(report.substr(report.size() - ending.size()), ending);
}

TEST_F(ReportFormat, NeverWritesPastCapacityAndKeepsTheStartOfTheReport)
{
    // The trace mixes a tag, a retry, a null object, omitted entries and the out-of-memory mark,
    // so that the cuts below fall inside different kinds of text.
    ExceptionTrace const trace = trace_of({
        { ExceptionCode::precondition, Effect::fail, "set", 1, "arguments_valid", at(0x7F12345678A0), referenced_type, expanded_type },
        { ExceptionCode::routine_failure, Effect::retry, "make", 11, nullptr, at(0x7F1234567000), meridor_type, meridor_type },
        { ExceptionCode::routine_failure, Effect::exit, "root's creation", 0, nullptr, nullptr, -1, meridor_type },
    }, true, 3);
    std::string const whole = report_text(trace);
    constexpr std::size_t guard = 32;
    // Goes from an empty buffer to one byte more than the report needs, which covers the exact fit
    // and the first capacity with room to spare.
    for (std::size_t capacity = 0; capacity <= whole.size() + 1; ++capacity) {
        std::vector<char> buffer(capacity + guard, '#');
        // The program name must be the one report_text uses, or the heads of the two reports would
        // differ.
        std::size_t size = format_failure_report(trace, "meridor", buffer.data(), capacity);
        // A cut report fills the capacity completely, with no byte set aside for a terminating
        // zero; one that fits returns its own length.
        ASSERT_EQ(size, std::min(capacity, whole.size())) << "capacity " << capacity;
        ASSERT_EQ(std::string(buffer.data(), size), whole.substr(0, size)) << "capacity " << capacity;
        ASSERT_EQ(std::string(buffer.data() + capacity, guard), std::string(guard, '#')) << "capacity " << capacity;
    }
}

TEST_F(ReportFormat, BufferHoldsAFullTraceOfTheLongestFields)
{
    // Object type 0 and origin 1 differ, so the long name goes into the From field, which has the
    // largest precision, 1000.
    install({ "ANY", std::string(5000, 'K') });
    std::string const routine(5000, 'r'), tag(5000, 't');
    ExceptionTrace trace {};
    // Fills every slot with texts longer than their precisions, a ten-digit step and a
    // sixteen-digit address, for the longest entry these fields allow.
    while (trace.count < trace_capacity)
        trace.entries[trace.count++] = { ExceptionCode::class_invariant, Effect::retry, routine.c_str(), 2147483647, tag.c_str(), at(UINTPTR_MAX), 0, 1 };
    trace.omitted = SIZE_MAX;
    trace.out_of_memory = true;

    std::string const report = report_text(trace);
    // A report cut at report_buffer_size would have exactly that size, so the size must stay
    // strictly below it.
    EXPECT_LT(report.size(), report_buffer_size);
    // The last entry is a retry, so a complete report ends with 79 = signs and a newline.
    EXPECT_EQ(report.substr(report.size() - 80), std::string(79, '=') + "\n") << "the report was cut short";
}

} // namespace
} // namespace meridor::testing
