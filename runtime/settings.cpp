#include "runtime/settings.h"

#include <cstring>

#include "runtime/raw_writer.h"

namespace meridor {

Settings settings;

namespace {

// One setting: a whole decimal number from `least` to `most`; every other text is refused.
struct WholeNumberSetting {
    char const* name;
    std::uint64_t least;
    std::uint64_t most;
    char const* accepted; // what the message says the setting takes
    bool one_digit = false; // a switch: "0" or "1" and nothing else, not even "01"
};

inline constexpr WholeNumberSetting heap_limit_setting { "MERIDOR_HEAP_LIMIT", 0, UINT64_MAX,
    "a whole number of bytes from 0 to 18446744073709551615" };
inline constexpr WholeNumberSetting locals_chunk_setting { "MERIDOR_LOCALS_CHUNK", 1, 1000000,
    "a whole number of entries from 1 to 1000000" };
inline constexpr WholeNumberSetting gc_stress_setting { "MERIDOR_GC_STRESS", 0, 1, "0 or 1", true };
inline constexpr WholeNumberSetting timeout_setting { "MERIDOR_TIMEOUT", 0, UINT32_MAX,
    "a whole number of seconds from 0 to 4294967295" };

inline constexpr std::size_t shown_value_bytes = 64; // A longer value is cut short in the message.

// Digits only, no sign, no space, no overflow past `most`.
bool parse(char const* text, WholeNumberSetting const& setting, std::uint64_t& value)
{
    if (*text == '\0' || (setting.one_digit && text[1] != '\0'))
        return false;
    std::uint64_t number = 0;
    for (char const* digit = text; *digit; ++digit) {
        if (*digit < '0' || *digit > '9')
            return false;
        unsigned next = unsigned(*digit - '0');
        if (number > setting.most / 10 || (number == setting.most / 10 && next > setting.most % 10))
            return false;
        number = number * 10 + next;
    }
    if (number < setting.least)
        return false;
    value = number;
    return true;
}

// The value as it was given, with quotes, backslashes and bytes that would not print escaped, so
// the line stays one line and shows what the environment really holds.
void quoted(RawWriter& out, char const* value)
{
    std::size_t length = std::strlen(value);
    std::size_t shown = length < shown_value_bytes ? length : shown_value_bytes;
    out.put('"');
    for (std::size_t i = 0; i < shown; ++i) {
        auto byte = static_cast<unsigned char>(value[i]);
        if (byte == '"' || byte == '\\')
            out.put('\\').put(char(byte));
        else if (byte >= 0x20 && byte < 0x7F)
            out.put(char(byte));
        else
            out.text("\\x").hexadecimal(byte, 2);
    }
    out.put('"');
    if (shown < length)
        out.text("... (").decimal(length).text(" bytes in all)");
}

// Leaves `value` as it was when the variable is unset.
bool read(EnvironmentLookup lookup, WholeNumberSetting const& setting, std::uint64_t& value, char const* program,
    char* message, std::size_t capacity)
{
    char const* text = lookup(setting.name);
    if (!text || parse(text, setting, value))
        return true;
    if (capacity == 0)
        return false;
    RawWriter out(message, capacity - 1); // Room for the NUL.
    out.text(program).text(": ").text(setting.name).put('=');
    quoted(out, text);
    out.text(" is not valid: expected ").text(setting.accepted);
    message[out.size()] = '\0';
    return false;
}

} // namespace

bool read_settings(EnvironmentLookup lookup, char const* program, Settings& result, char* message, std::size_t capacity)
{
    Settings const defaults;
    std::uint64_t heap_limit = defaults.heap_limit;
    std::uint64_t locals_chunk = defaults.locals_chunk;
    std::uint64_t gc_stress = defaults.gc_stress ? 1 : 0;
    std::uint64_t timeout_seconds = defaults.timeout_seconds;
    if (!read(lookup, heap_limit_setting, heap_limit, program, message, capacity)
        || !read(lookup, locals_chunk_setting, locals_chunk, program, message, capacity)
        || !read(lookup, gc_stress_setting, gc_stress, program, message, capacity)
        || !read(lookup, timeout_setting, timeout_seconds, program, message, capacity))
        return false;
    result.heap_limit = heap_limit;
    result.locals_chunk = std::size_t(locals_chunk);
    result.gc_stress = gc_stress == 1;
    result.timeout_seconds = timeout_seconds;
    return true;
}

} // namespace meridor
