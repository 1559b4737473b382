#pragma once

#include <cstddef>
#include <cstdint>

namespace meridor {

// Builds one message of the run-time (the failure report, the line of a refused setting, the line
// about a log that could not be written) in a fixed buffer: no heap, no stdio, no locks, so that
// a signal handler may use it. What does not fit is dropped, so the buffer always holds the start
// of the whole message. Spaces are held back until something other than a space follows on the
// same line: no line ends in spaces.
class RawWriter {
public:
    RawWriter(char* buffer, std::size_t capacity)
        : m_buffer(buffer)
        , m_capacity(capacity)
    {
    }
    RawWriter(RawWriter const&) = delete;
    RawWriter& operator=(RawWriter const&) = delete;

    std::size_t size() const { return m_size; }
    std::size_t column() const { return m_column; } // counting the spaces held back

    RawWriter& put(char c);
    // At most `limit` bytes of `text`, as "%.*s" takes them.
    RawWriter& text(char const* text, std::size_t limit = SIZE_MAX);
    RawWriter& repeat(char c, std::size_t count);
    RawWriter& decimal(std::uint64_t value);
    // The last `digits` (1 to 16) hexadecimal digits of `value`, upper case and zero-filled: as
    // "%0*lX" shows a value that fits.
    RawWriter& hexadecimal(std::uint64_t value, int digits);
    // Pads the field that began at column `start` to `width`, as "%-*s" does: a longer field is
    // kept whole and pushes what follows to the right.
    RawWriter& pad_from(std::size_t start, std::size_t width);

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

} // namespace meridor
