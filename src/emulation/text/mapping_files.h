#pragma once
// Mapping files (.uni): text files that pair host codes with Unicode values,
// loaded once per run (per name for the two files the settings name) and
// looked up in both directions; and the library sets built on them (CCCII
// with its variant planes, USMARC with its diacritics, T160E).

#include <bitset>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace emulation {

struct UniEntry {
    uint32_t Host = 0;
    uint32_t Unicode = 0;
};

struct UniTable {
    std::bitset<256> LeadBytes;
    std::vector<UniEntry> Entries;  // by Host ascending; equal hosts in file order
};

// Reads the text of a mapping file into table. A pair line that is not two
// hexadecimal numbers is skipped: the result is then false, with the 1-based
// lines of all such lines in badLines.
bool ParseUniText(std::string_view text, UniTable& table, std::vector<size_t>& badLines);
bool LoadUniFile(const std::string& path, UniTable& table);
// 0xFFFF when absent.
uint16_t UniLookup(const UniTable& table, uint32_t host);
uint32_t UniReverseLookup(const UniTable& table, uint32_t unicode);

struct MappingSlot {
    std::string Name;  // the name the slot was (last) tried for
    bool Tried = false;
    bool Loaded = false;
    UniTable Table;
};

struct MappingFilesState {
    // The folder the files are looked for in ("" : the program's folder).
    std::string Folder;
    MappingSlot Settings[2];
    MappingSlot Builtin[16];
};
extern MappingFilesState MappingFiles;
void ResetMappingFiles();

// The hooks of the character sets (see charsets.h).
uint8_t MappedHostToUnicode(std::string_view fileName, uint8_t slot, std::span<const uint8_t> bytes,
                            char16_t& ch);
std::string MappedUnicodeToHost(std::string_view fileName, uint8_t slot, char16_t ch);
char16_t BuiltinHostToUnicode(uint8_t kind, uint8_t byte);
std::string BuiltinUnicodeToHost(uint8_t kind, char16_t ch);
char16_t T160eLookup(uint32_t a, uint32_t b);
// A character in T160E bytes: the set's own code, else a base with its
// diacritic first, else the low byte ("?" where that is a control byte).
std::string T160eEncode(char16_t ch);
char16_t CcciiDecode(uint8_t b1, uint8_t b2, uint8_t b3);
std::string CcciiEncode(char16_t ch);
uint8_t CcciiByteValue(uint8_t c);
uint8_t CcciiByteChar(uint8_t v);
char16_t UsmarcDecode(std::span<const uint8_t> bytes);
std::string UsmarcEncode(char16_t ch);

// Puts the hooks above into the character sets.
void InstallMappingFiles();

}  // namespace emulation
