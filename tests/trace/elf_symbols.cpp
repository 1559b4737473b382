/*
 * Reads a whole ELF file into memory once and copies the defined symbols of its symbol tables into
 * m_symbols, which later queries scan from the front. The constructor does the reading and
 * checking, and throws on a file that it rejects, so no object exists without a table. Queries go
 * by mangled name through address_of, or by address through function_at, on which holds and
 * describe rest. Names stay mangled in the list and are demangled only for text.
 */
#include "tests/trace/elf_symbols.h"

#include <cxxabi.h>
#include <elf.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>

namespace meridor::testing {

namespace {

// The returned reference points into `file`, so it lives no longer than that vector does.
template <typename T>
T const& at(std::vector<char> const& file, std::uint64_t offset, std::string const& path)
{
    // Offsets come from the file, so the size is compared by subtraction: offset + sizeof(T) could
    // wrap. With 100 bytes and a 64-byte T, offset 36 passes and 37 throws.
    if (offset > file.size() || file.size() - offset < sizeof(T))
        throw std::runtime_error(path + ": truncated ELF file");
    return *reinterpret_cast<T const*>(file.data() + offset);
}

std::string demangled(std::string const& name)
{
    int status = 0;
    // __cxa_demangle allocates its result with malloc, hence std::free as the deleter.
    std::unique_ptr<char, void (*)(void*)> text(abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status), std::free);
    // A plain C name such as "main" does not demangle; it is returned as it stands.
    return status == 0 && text ? std::string(text.get()) : name;
}

} // namespace

ElfSymbols::ElfSymbols(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot open " + path);
    std::vector<char> const file { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };

    auto const& elf = at<Elf64_Ehdr>(file, 0, path);
    if (std::memcmp(elf.e_ident, ELFMAG, SELFMAG) != 0 || elf.e_ident[EI_CLASS] != ELFCLASS64 || elf.e_machine != EM_X86_64)
        throw std::runtime_error(path + ": not an x86-64 ELF file");
    // ET_DYN also marks shared libraries, which are linked to be moved in the same way.
    m_position_independent = elf.e_type == ET_DYN;

    bool found = false;
    for (unsigned i = 0; i < elf.e_shnum; ++i) {
        auto const& section = at<Elf64_Shdr>(file, elf.e_shoff + std::uint64_t(i) * elf.e_shentsize, path);
        if (section.sh_type != SHT_SYMTAB)
            continue;
        found = true;
        // For a symbol table, sh_link is the section index of the string table that holds its
        // names.
        auto const& strings = at<Elf64_Shdr>(file, elf.e_shoff + std::uint64_t(section.sh_link) * elf.e_shentsize, path);
        for (std::uint64_t offset = 0; offset + sizeof(Elf64_Sym) <= section.sh_size; offset += sizeof(Elf64_Sym)) {
            auto const& symbol = at<Elf64_Sym>(file, section.sh_offset + offset, path);
            // Undefined symbols are left out, so that address_of throws for a name this file
            // merely refers to.
            if (symbol.st_name >= strings.sh_size || symbol.st_shndx == SHN_UNDEF)
                continue;
            char const* name = file.data() + strings.sh_offset + symbol.st_name;
            m_symbols.push_back({ std::string(name, strnlen(name, strings.sh_size - symbol.st_name)), symbol.st_value, symbol.st_size,
                ELF64_ST_TYPE(symbol.st_info) == STT_FUNC });
        }
    }
    if (!found)
        throw std::runtime_error(path + " has no symbol table (stripped?)");
}

std::uint64_t ElfSymbols::address_of(std::string const& mangled_name) const
{
    // When several symbols share a name, the first in table order wins.
    for (Symbol const& symbol : m_symbols)
        if (symbol.name == mangled_name)
            return symbol.value;
    throw std::runtime_error("no symbol " + mangled_name + " (" + demangled(mangled_name) + ") in the program's symbol table");
}

ElfSymbols::Symbol const* ElfSymbols::function_at(std::uint64_t address) const
{
    // The range is half open: a function at 0x1000 of size 0x20 holds 0x101f but not 0x1020, and
    // one of size 0 holds nothing.
    for (Symbol const& symbol : m_symbols)
        if (symbol.function && address >= symbol.value && address - symbol.value < symbol.size)
            return &symbol;
    return nullptr;
}

bool ElfSymbols::holds(std::uint64_t address) const { return function_at(address) != nullptr; }

std::string ElfSymbols::describe(std::uint64_t address) const
{
    char text[32];
    if (Symbol const* symbol = function_at(address)) {
        std::snprintf(text, sizeof text, "+0x%llx", static_cast<unsigned long long>(address - symbol->value));
        return demangled(symbol->name) + text;
    }
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(address));
    return text;
}

} // namespace meridor::testing
