#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace meridor::testing {

// The symbol table of an x86-64 ELF file, read from the file itself. Addresses are as linked;
// a position-independent program adds its load address to them.
class ElfSymbols {
public:
    explicit ElfSymbols(std::string const& path); // Throws std::runtime_error on a file it cannot read.

    bool position_independent() const { return m_position_independent; }
    // The address of a symbol by its mangled name; throws when the table lacks it.
    std::uint64_t address_of(std::string const& mangled_name) const;
    // Whether a function of the file holds `address`.
    bool holds(std::uint64_t address) const;
    // "function+0x1c" for the function that holds `address`, demangled; "0x..." outside them all.
    std::string describe(std::uint64_t address) const;

private:
    struct Symbol {
        std::string name;
        std::uint64_t value;
        std::uint64_t size;
        bool function;
    };
    Symbol const* function_at(std::uint64_t address) const;

    std::vector<Symbol> m_symbols;
    bool m_position_independent = false;
};

} // namespace meridor::testing
