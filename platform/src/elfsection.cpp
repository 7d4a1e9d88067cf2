/*
 * Finds a section by name and copies its first bytes out, reading the file piece by piece. The
 * identification bytes come first, since they decide whether the 32-bit or the 64-bit header
 * layout applies. From there the path runs from the file header to the section header table, then
 * to the table of names, and last to the section's own bytes. Each offset is compared with the
 * file size taken at the start before it is used for a read.
 */
#include "elfsection.h"

#include "filedescriptor.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zx {

namespace {

// The size of a regular file; 0 for anything else (a FIFO, a device, a folder).
uint64_t regularFileSize(const FileDescriptor& file) {
    struct stat st;
    return ::fstat(file.get(), &st) == 0 && S_ISREG(st.st_mode) ? uint64_t(st.st_size) : 0;
}

// Written with a subtraction because offset + length could wrap around in 64 bits; the first test
// keeps the subtraction from going below zero.
bool inFile(uint64_t offset, uint64_t length, uint64_t fileSize) {
    return offset <= fileSize && length <= fileSize - offset;
}

// Both ELF classes use the same field names, so one body serves both; only the struct types
// differ.
template <typename Ehdr, typename Shdr>
ElfSectionResult findSection(const FileDescriptor& file, uint64_t fileSize, std::string_view name,
                             void* out, size_t size) {
    Ehdr header;
    if (!inFile(0, sizeof header, fileSize) || !file.readAt(0, &header, sizeof header)) {
        return ElfSectionResult::Malformed;
    }
    // An offset of zero is how ELF states that there is no section header table, so the file is
    // sound but has nothing to find.
    if (header.e_shoff == 0) {
        return ElfSectionResult::NoSection;
    }
    // The table is read straight into an array of Shdr, so the entry size must match exactly. Room
    // for one entry is checked here because the first header is read before the count is known.
    if (header.e_shentsize != sizeof(Shdr) || !inFile(header.e_shoff, sizeof(Shdr), fileSize)) {
        return ElfSectionResult::Malformed;
    }
    // Large counts live in the first section header (section count in sh_size, string-table
    // index in sh_link).
    Shdr first;
    if (!file.readAt(header.e_shoff, &first, sizeof first)) {
        return ElfSectionResult::Malformed;
    }
    const uint64_t count = header.e_shnum != 0 ? header.e_shnum : uint64_t(first.sh_size);
    const uint64_t namesIndex =
        header.e_shstrndx != SHN_XINDEX ? header.e_shstrndx : uint64_t(first.sh_link);
    // Dividing the remaining bytes avoids an overflow in count * sizeof(Shdr) and bounds the
    // allocation below by the file size: with 640 bytes left and 64-byte headers, at most 10
    // sections pass.
    if (count == 0 || count > (fileSize - header.e_shoff) / sizeof(Shdr) || namesIndex >= count) {
        return ElfSectionResult::Malformed;
    }
    std::vector<Shdr> sections(count);
    if (!file.readAt(header.e_shoff, sections.data(), count * sizeof(Shdr))) {
        return ElfSectionResult::Malformed;
    }
    const Shdr& namesHeader = sections[namesIndex];
    if (namesHeader.sh_type != SHT_STRTAB ||
        !inFile(namesHeader.sh_offset, namesHeader.sh_size, fileSize)) {
        return ElfSectionResult::Malformed;
    }
    std::vector<char> names(namesHeader.sh_size);
    if (!file.readAt(namesHeader.sh_offset, names.data(), names.size())) {
        return ElfSectionResult::Malformed;
    }
    for (const Shdr& section : sections) {
        if (section.sh_name >= names.size()) {
            continue;
        }
        const char* start = names.data() + section.sh_name;
        const size_t room = names.size() - section.sh_name;
        // The search for the terminator ends with the table, so a last name without a zero byte is
        // not read past its end.
        if (std::string_view(start, ::strnlen(start, room)) != name) {
            continue;
        }
        // The first section with the name settles the result, even if a later one has the same
        // name. SHT_NOBITS sections occupy no bytes in the file, so there is nothing to copy.
        if (section.sh_type == SHT_NOBITS || section.sh_size < size) {
            return ElfSectionResult::NoSection;
        }
        if (!inFile(section.sh_offset, size, fileSize) ||
            !file.readAt(section.sh_offset, out, size)) {
            return ElfSectionResult::Malformed;
        }
        return ElfSectionResult::Found;
    }
    return ElfSectionResult::NoSection;
}

} // namespace

ElfSectionResult readElfSection(const std::string& path, std::string_view name, void* out,
                                size_t size) {
    // Non-blocking, so that opening a FIFO does not wait; its size of 0 then refuses it.
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!file.isOpen()) {
        return ElfSectionResult::NoFile;
    }
    const uint64_t fileSize = regularFileSize(file);
    unsigned char ident[EI_NIDENT];
    if (!inFile(0, sizeof ident, fileSize) || !file.readAt(0, ident, sizeof ident) ||
        std::memcmp(ident, ELFMAG, SELFMAG) != 0) {
        return ElfSectionResult::Malformed;
    }
    // Header fields are used as read, without byte swapping, so a file of the other byte order is
    // refused.
    constexpr unsigned char nativeData =
        std::endian::native == std::endian::little ? ELFDATA2LSB : ELFDATA2MSB;
    if (ident[EI_DATA] != nativeData) {
        return ElfSectionResult::Malformed;
    }
    switch (ident[EI_CLASS]) {
    case ELFCLASS64:
        return findSection<Elf64_Ehdr, Elf64_Shdr>(file, fileSize, name, out, size);
    case ELFCLASS32:
        return findSection<Elf32_Ehdr, Elf32_Shdr>(file, fileSize, name, out, size);
    default:
        return ElfSectionResult::Malformed;
    }
}

} // namespace zx
