// The symbols an ELF shared object exports: the names its dynamic symbol table defines. Reads
// 32-bit and 64-bit objects of the machine's own byte order; a file that is not such an object,
// or whose tables lie outside it, gives no names.
#pragma once

#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace movfx::test {

namespace elf_detail {

// A copy of a T at an offset of the file, or false when the file is too short for it.
template <class T>
bool readAt(const std::vector<char>& bytes, uint64_t offset, T& out) {
    if (offset > bytes.size() || bytes.size() - offset < sizeof(T)) {
        return false;
    }
    std::memcpy(&out, bytes.data() + offset, sizeof(T));
    return true;
}

template <class Ehdr, class Shdr, class Sym>
std::set<std::string> definedDynamicSymbols(const std::vector<char>& bytes) {
    std::set<std::string> names;
    Ehdr header;
    if (!readAt(bytes, 0, header) || header.e_shentsize != sizeof(Shdr)) {
        return names;
    }
    for (unsigned i = 0; i < header.e_shnum; ++i) {
        Shdr section;
        if (!readAt(bytes, header.e_shoff + uint64_t{i} * sizeof(Shdr), section) ||
            section.sh_type != SHT_DYNSYM) {
            continue;
        }
        Shdr strings;
        if (!readAt(bytes, header.e_shoff + uint64_t{section.sh_link} * sizeof(Shdr), strings) ||
            strings.sh_offset > bytes.size() ||
            bytes.size() - strings.sh_offset < strings.sh_size) {
            continue;
        }
        const char* text = bytes.data() + strings.sh_offset;
        // Entry 0 is the null symbol.
        for (uint64_t s = 1; s < section.sh_size / sizeof(Sym); ++s) {
            Sym symbol;
            if (!readAt(bytes, section.sh_offset + s * sizeof(Sym), symbol)) {
                break;
            }
            if (symbol.st_shndx != SHN_UNDEF && symbol.st_name < strings.sh_size) {
                names.insert(
                    std::string(text + symbol.st_name,
                                strnlen(text + symbol.st_name, strings.sh_size - symbol.st_name)));
            }
        }
    }
    return names;
}

}  // namespace elf_detail

inline std::set<std::string> elfExportedSymbols(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), {});
    if (bytes.size() < EI_NIDENT || std::memcmp(bytes.data(), ELFMAG, SELFMAG) != 0) {
        return {};
    }
    switch (bytes[EI_CLASS]) {
        case ELFCLASS32:
            return elf_detail::definedDynamicSymbols<Elf32_Ehdr, Elf32_Shdr, Elf32_Sym>(bytes);
        case ELFCLASS64:
            return elf_detail::definedDynamicSymbols<Elf64_Ehdr, Elf64_Shdr, Elf64_Sym>(bytes);
        default:
            return {};
    }
}

}  // namespace movfx::test
