/*
 * Runs a RawWriter over a small buffer and compares the text it leaves with printf output or
 * literal strings. The tests pass a lambda to one helper, which builds the writer, runs the lambda
 * and returns the first size() characters. That helper also plants a guard character just past the
 * capacity, so an overrun shows in whichever test causes it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "runtime/raw_writer.h"

namespace meridor::testing {
namespace {

template <typename Write>
std::string written(Write&& write, std::size_t capacity = 256)
{
    std::vector<char> buffer(capacity + 1, '#');
    RawWriter out(buffer.data(), capacity);
    write(out);
    EXPECT_EQ(buffer[capacity], '#') << "written past the capacity";
    return std::string(buffer.data(), out.size());
}

TEST(RawWriter, NumbersAreThoseOfPrintf)
{
    for (std::uint64_t value : { std::uint64_t(0), std::uint64_t(7), std::uint64_t(9), std::uint64_t(10), std::uint64_t(255),
             std::uint64_t(4096), std::uint64_t(UINT32_MAX), std::uint64_t(0x7F12345678A0), UINT64_MAX - 1, UINT64_MAX }) {
        char expected[32];
        std::snprintf(expected, sizeof expected, "%lu", (unsigned long)value);
        EXPECT_EQ(written([&](RawWriter& out) { out.decimal(value); }), expected) << value;
        for (int digits : { 1, 2, 4, 8, 15, 16 }) {
            // Only the low 4 * digits bits are shown: 4096 is 0x1000, so two digits give 00.
            // Sixteen digits are handled apart because shifting a 64-bit value by 64 is undefined.
            std::uint64_t const shown = digits == 16 ? value : value & ((std::uint64_t(1) << (4 * digits)) - 1);
            std::snprintf(expected, sizeof expected, "%0*lX", digits, (unsigned long)shown);
            EXPECT_EQ(written([&](RawWriter& out) { out.hexadecimal(value, digits); }), expected) << value << " in " << digits << " digits";
        }
    }
}

TEST(RawWriter, SpacesAreWrittenOnlyBeforeSomethingElseOnTheirLine)
{
    EXPECT_EQ(written([](RawWriter& out) { out.text("a  b   \n  \nc ").repeat(' ', 3); }), "a  b\n\nc");
    std::size_t column = 0;
    EXPECT_EQ(written([&](RawWriter& out) {
        out.text("ab ");
        column = out.column();
        // The first pad goes from column 3 to 6 and the bar makes it 7; the second pad, already
        // past 4, adds nothing.
        out.pad_from(0, 6).put('|').pad_from(0, 4).put('|');
    }), "ab    ||");
    EXPECT_EQ(column, 3u) << "a space held back still takes its column";
    EXPECT_EQ(written([](RawWriter& out) { out.text("abcdef", 3).text("", 2).text("xy", 0); }), "abc");
}

// Whatever the capacity, the buffer holds the start of the whole message, with no space that the
// whole message would not have there.
TEST(RawWriter, ACutMessageIsTheStartOfTheWholeOne)
{
    auto const message = [](RawWriter& out) { out.text("name:  ").decimal(1234).text("   \n").repeat('-', 5).text(" <").hexadecimal(0xBEEF, 4).put('>'); };
    std::string const whole = written(message);
    ASSERT_EQ(whole, "name:  1234\n----- <BEEF>");
    // Capacity 6 must keep one of the two spaces after the colon, since 1234 follows them in the
    // whole text. The three spaces before the newline appear at no capacity.
    for (std::size_t capacity = 0; capacity <= whole.size(); ++capacity)
        ASSERT_EQ(written(message, capacity), whole.substr(0, capacity)) << "capacity " << capacity;
}

} // namespace
} // namespace meridor::testing
