#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "runtime/settings.h"

namespace meridor {
namespace {

// The environment that read_settings sees in these tests.
std::map<std::string, std::string> environment;

// Null stands for an unset variable, while one set to "" gives a pointer to an empty string; the
// cases for empty values depend on that difference. The pointer is into the map's own string, so
// it holds only until that entry is changed or erased.
char const* lookup(char const* name)
{
    auto found = environment.find(name);
    return found == environment.end() ? nullptr : found->second.c_str();
}

// Not the run-time's own default name, so that a line naming it shows the name it was given.
char const* const program = "timekeeper";

// Values that differ from every default, to see that a refusal leaves the result alone.
Settings const untouched { 12345, 77, true, 99 };

// Compares field by field, so a field added to Settings must be added here too, or a change to it
// would go unnoticed.
bool same(Settings const& a, Settings const& b)
{
    return a.heap_limit == b.heap_limit && a.locals_chunk == b.locals_chunk && a.gc_stress == b.gc_stress
        && a.timeout_seconds == b.timeout_seconds;
}

// The wording is compared exactly with the end of the message. Any name not tested for here gets
// the timeout's text, so a new variable needs its own branch.
std::string accepted_by(std::string const& variable)
{
    if (variable == "MERIDOR_HEAP_LIMIT")
        return "a whole number of bytes from 0 to 18446744073709551615";
    if (variable == "MERIDOR_LOCALS_CHUNK")
        return "a whole number of entries from 1 to 1000000";
    if (variable == "MERIDOR_GC_STRESS")
        return "0 or 1";
    return "a whole number of seconds from 0 to 4294967295";
}

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override { environment.clear(); }
    void TearDown() override { environment.clear(); }
};

struct BadCase {
    // Becomes part of the test's name, so it must be unique in its table and hold only letters,
    // digits and underscores.
    char const* name;
    char const* variable;
    std::string value;
    char const* shown; // the value as the message must show it, quotes included
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of BadCase;
// without it a failure would print the object's raw bytes.
void PrintTo(BadCase const& bad, std::ostream* out) { *out << bad.name; }

class MalformedSetting : public SettingsTest, public ::testing::WithParamInterface<BadCase> { };

TEST_P(MalformedSetting, IsRefusedWithOneLineNamingItsValueAndWhatIsAccepted)
{
    BadCase const& bad = GetParam();
    environment[bad.variable] = bad.value;
    // Starting from values that are not defaults also catches a refusal that resets the result.
    Settings result = untouched;
    char message[512];

    EXPECT_FALSE(read_settings(&lookup, program, result, message, sizeof message));

    // For limit_letters the whole text is: timekeeper: MERIDOR_HEAP_LIMIT="lots" is not valid:
    // expected a whole number of bytes from 0 to 18446744073709551615.
    EXPECT_EQ(std::string(message),
        std::string(program) + ": " + bad.variable + "=" + bad.shown + " is not valid: expected " + accepted_by(bad.variable));
    // Matters most for limit_line_end, whose value holds a line end that must come out as the four
    // characters \x0A.
    EXPECT_EQ(std::strchr(message, '\n'), nullptr);
    EXPECT_TRUE(same(result, untouched));
}

std::string const long_value = std::string(300, '7') + "x";

// The wrapping cases are one more than a power of two: 4294967297 cut to 32 bits, or
// 18446744073709551617 cut to 64, would be 1, which is an accepted chunk size. The range cases lie
// just outside an end, such as 1000001 for the chunk and 4294967296 for the timeout.
INSTANTIATE_TEST_SUITE_P(Settings, MalformedSetting,
    ::testing::Values(
        BadCase { "limit_empty", "MERIDOR_HEAP_LIMIT", "", "\"\"" },
        BadCase { "limit_letters", "MERIDOR_HEAP_LIMIT", "lots", "\"lots\"" },
        BadCase { "limit_minus", "MERIDOR_HEAP_LIMIT", "-1", "\"-1\"" },
        BadCase { "limit_plus", "MERIDOR_HEAP_LIMIT", "+5", "\"+5\"" },
        BadCase { "limit_leading_space", "MERIDOR_HEAP_LIMIT", " 5", "\" 5\"" },
        BadCase { "limit_trailing_space", "MERIDOR_HEAP_LIMIT", "5 ", "\"5 \"" },
        BadCase { "limit_unit", "MERIDOR_HEAP_LIMIT", "64M", "\"64M\"" },
        BadCase { "limit_hexadecimal", "MERIDOR_HEAP_LIMIT", "0x10", "\"0x10\"" },
        BadCase { "limit_exponent", "MERIDOR_HEAP_LIMIT", "1e6", "\"1e6\"" },
        BadCase { "limit_fraction", "MERIDOR_HEAP_LIMIT", "1.5", "\"1.5\"" },
        BadCase { "limit_two_to_the_64", "MERIDOR_HEAP_LIMIT", "18446744073709551616", "\"18446744073709551616\"" },
        BadCase { "limit_far_past", "MERIDOR_HEAP_LIMIT", "99999999999999999999999", "\"99999999999999999999999\"" },
        BadCase { "limit_tab", "MERIDOR_HEAP_LIMIT", "\t7", "\"\\x097\"" },
        BadCase { "limit_line_end", "MERIDOR_HEAP_LIMIT", "7\n", "\"7\\x0A\"" },
        BadCase { "limit_quote_and_backslash", "MERIDOR_HEAP_LIMIT", "1\"2\\3", "\"1\\\"2\\\\3\"" },
        BadCase { "limit_non_ascii_digit", "MERIDOR_HEAP_LIMIT", "\xEF\xBC\x91", "\"\\xEF\\xBC\\x91\"" },
        BadCase { "chunk_zero", "MERIDOR_LOCALS_CHUNK", "0", "\"0\"" },
        BadCase { "chunk_past_range", "MERIDOR_LOCALS_CHUNK", "1000001", "\"1000001\"" },
        BadCase { "chunk_trailing", "MERIDOR_LOCALS_CHUNK", "12x", "\"12x\"" },
        BadCase { "chunk_wraps_in_32_bits", "MERIDOR_LOCALS_CHUNK", "4294967297", "\"4294967297\"" },
        BadCase { "chunk_wraps_in_64_bits", "MERIDOR_LOCALS_CHUNK", "18446744073709551617", "\"18446744073709551617\"" },
        BadCase { "chunk_minus", "MERIDOR_LOCALS_CHUNK", "-1000", "\"-1000\"" },
        BadCase { "stress_two", "MERIDOR_GC_STRESS", "2", "\"2\"" },
        BadCase { "stress_leading_zero", "MERIDOR_GC_STRESS", "01", "\"01\"" },
        BadCase { "stress_double_zero", "MERIDOR_GC_STRESS", "00", "\"00\"" },
        BadCase { "stress_word", "MERIDOR_GC_STRESS", "yes", "\"yes\"" },
        BadCase { "stress_empty", "MERIDOR_GC_STRESS", "", "\"\"" },
        BadCase { "stress_space", "MERIDOR_GC_STRESS", " 1", "\" 1\"" },
        BadCase { "timeout_past_range", "MERIDOR_TIMEOUT", "4294967296", "\"4294967296\"" },
        BadCase { "timeout_minus", "MERIDOR_TIMEOUT", "-1", "\"-1\"" },
        BadCase { "timeout_unit", "MERIDOR_TIMEOUT", "30s", "\"30s\"" },
        BadCase { "timeout_empty", "MERIDOR_TIMEOUT", "", "\"\"" }),
    [](auto const& test) { return std::string(test.param.name); });

TEST_F(SettingsTest, AVeryLongValueIsCutShortInTheMessage)
{
    environment["MERIDOR_HEAP_LIMIT"] = long_value;
    Settings result = untouched;
    char message[512];
    EXPECT_FALSE(read_settings(&lookup, program, result, message, sizeof message));
    // Of the 301 bytes, 300 sevens and an x, the first 64 are shown; the dots and the full length
    // follow the closing quote.
    EXPECT_EQ(std::string(message),
        std::string(program) + ": MERIDOR_HEAP_LIMIT=\"" + std::string(64, '7') + "\"... (301 bytes in all) is not valid: expected "
            + accepted_by("MERIDOR_HEAP_LIMIT"));
}

TEST_F(SettingsTest, AMessageIsCutToTheBufferAndAlwaysEnded)
{
    environment["MERIDOR_LOCALS_CHUNK"] = "12x";
    Settings result = untouched;
    char message[24];
    std::memset(message, '#', sizeof message);
    // The size passed is 16 although the array has 24, so the bytes beyond stay as '#' unless the
    // call writes too far.
    EXPECT_FALSE(read_settings(&lookup, program, result, message, 16));
    // Fifteen characters and the terminating null fill the 16 bytes exactly.
    EXPECT_EQ(std::string(message), "timekeeper: MER");
    EXPECT_EQ(message[16], '#');
    // A size of 0 leaves no room even for the terminator; the value must still be refused and the
    // result left alone.
    EXPECT_FALSE(read_settings(&lookup, program, result, message, 0));
    EXPECT_TRUE(same(result, untouched));
}

TEST_F(SettingsTest, OnlyTheFirstBadSettingIsReported)
{
    environment["MERIDOR_LOCALS_CHUNK"] = "many";
    environment["MERIDOR_TIMEOUT"] = "never";
    Settings result = untouched;
    char message[512];
    EXPECT_FALSE(read_settings(&lookup, program, result, message, sizeof message));
    EXPECT_NE(std::strstr(message, "MERIDOR_LOCALS_CHUNK"), nullptr);
    EXPECT_EQ(std::strstr(message, "MERIDOR_TIMEOUT"), nullptr);
    EXPECT_TRUE(same(result, untouched));
}

TEST_F(SettingsTest, UnsetVariablesGiveTheDefaults)
{
    // Since no field starts at its default, success has to write all of them for the comparison
    // below to hold.
    Settings result = untouched;
    char message[512];
    EXPECT_TRUE(read_settings(&lookup, program, result, message, sizeof message));
    EXPECT_TRUE(same(result, Settings {}));
    // Fixed numbers pin the defaults themselves; the comparison with Settings {} would follow any
    // change made to them.
    EXPECT_EQ(result.heap_limit, UINT64_MAX);
    EXPECT_EQ(result.locals_chunk, 1000u);
    EXPECT_FALSE(result.gc_stress);
}

struct GoodCase {
    char const* name;
    // A variable left out is unset, so `expected` must give that field's default.
    std::map<std::string, std::string> variables;
    Settings expected;
};
void PrintTo(GoodCase const& good, std::ostream* out) { *out << good.name; }

class WellFormedSettings : public SettingsTest, public ::testing::WithParamInterface<GoodCase> { };

TEST_P(WellFormedSettings, AreTakenAsGiven)
{
    environment = GetParam().variables;
    Settings result = untouched;
    char message[512];
    // Stops here on a refusal, as the fields would still hold the values of `untouched`, and
    // prints the message as the reason.
    ASSERT_TRUE(read_settings(&lookup, program, result, message, sizeof message)) << message;
    Settings const& expected = GetParam().expected;
    EXPECT_EQ(result.heap_limit, expected.heap_limit);
    EXPECT_EQ(result.locals_chunk, expected.locals_chunk);
    EXPECT_EQ(result.gc_stress, expected.gc_stress);
    EXPECT_EQ(result.timeout_seconds, expected.timeout_seconds);
}

// The first two rows sit on both ends of each range. Leading zeros do not mean octal: "0010" must
// give 10 and not 8, and "030" must give 30 and not 24.
INSTANTIATE_TEST_SUITE_P(Settings, WellFormedSettings,
    ::testing::Values(
        GoodCase { "smallest", { { "MERIDOR_HEAP_LIMIT", "0" }, { "MERIDOR_LOCALS_CHUNK", "1" }, { "MERIDOR_GC_STRESS", "0" }, { "MERIDOR_TIMEOUT", "0" } },
            { 0, 1, false, 0 } },
        GoodCase { "largest", { { "MERIDOR_HEAP_LIMIT", "18446744073709551615" }, { "MERIDOR_LOCALS_CHUNK", "1000000" }, { "MERIDOR_GC_STRESS", "1" }, { "MERIDOR_TIMEOUT", "4294967295" } },
            { UINT64_MAX, 1000000, true, 4294967295u } },
        GoodCase { "ordinary", { { "MERIDOR_HEAP_LIMIT", "1048576" }, { "MERIDOR_LOCALS_CHUNK", "250" } }, { 1048576, 250, false, 0 } },
        GoodCase { "leading_zeros_are_decimal", { { "MERIDOR_LOCALS_CHUNK", "0010" }, { "MERIDOR_TIMEOUT", "030" } }, { UINT64_MAX, 10, false, 30 } },
        GoodCase { "stress_alone", { { "MERIDOR_GC_STRESS", "1" } }, { UINT64_MAX, 1000, true, 0 } }),
    [](auto const& test) { return std::string(test.param.name); });

} // namespace
} // namespace meridor
