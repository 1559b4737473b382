/*
 * Text, numbers and padding all go through put, which tracks the column and holds spaces back
 * until a visible character follows; a newline discards them.
 */
#include "runtime/raw_writer.h"

namespace meridor {

RawWriter& RawWriter::put(char c)
{
    if (c == ' ') {
        ++m_pending_spaces;
        ++m_column;
        return *this;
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
    return *this;
}

RawWriter& RawWriter::text(char const* text, std::size_t limit)
{
    for (; limit > 0 && *text; --limit)
        put(*text++);
    return *this;
}

RawWriter& RawWriter::repeat(char c, std::size_t count)
{
    while (count-- > 0)
        put(c);
    return *this;
}

RawWriter& RawWriter::decimal(std::uint64_t value)
{
    // The largest 64-bit value has 20 digits. They are stored last first: 42 as 2, then 4.
    char digits[20];
    std::size_t count = 0;
    // Runs once even for 0, which is so written as one digit.
    do {
        digits[count++] = char('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (count > 0)
        put(digits[--count]);
    return *this;
}

RawWriter& RawWriter::hexadecimal(std::uint64_t value, int digits)
{
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        put("0123456789ABCDEF"[(value >> shift) & 0xF]);
    return *this;
}

RawWriter& RawWriter::pad_from(std::size_t start, std::size_t width)
{
    // Spaces held back count in the column, so the loop ends: start 4, width 6 and column 7 add
    // three.
    while (m_column - start < width)
        put(' ');
    return *this;
}

} // namespace meridor
