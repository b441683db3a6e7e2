#pragma once
// Numbered messages and the exceptions of the utility code (the folder tree's
// shell items, the version reader, the containers, the barcodes). Each error
// carries the id of its text in the library's message table; the texts are
// STR0 tables kept as resources. These exceptions stay inside the units that
// use them: a caller outside turns them into a status or a false result.

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

namespace console {

// A raised error of the message table reader itself (no code).
class EUlxStringResourceError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// One STR0 table: "STR0", the entry count, 12-byte entries (id, byte offset
// of the text, length in UTF-16 units) sorted by id, then the texts.
class TStStringResource {
  public:
    // Opens the named table found by the resource locator; a missing table
    // raises reader message 3, an empty one 4, a damaged one 5.
    explicit TStStringResource(const std::string& resourceName);
    // Opens a table over bytes the caller keeps alive (tests, fuzzing).
    TStStringResource(std::span<const uint8_t> bytes, const std::string& resourceName);

    // The text of the id in the ANSI code page; empty when the table has no
    // such id, or when its entry points outside the table.
    std::string Text(int32_t id) const;
    uint32_t Count() const { return count_; }

    bool RaiseWhenMissing = false;

  private:
    void Open(const std::string& resourceName);
    std::span<const uint8_t> bytes_;
    uint32_t count_ = 0;
};

// Where the program keeps a named RCDATA resource; an empty span when there
// is none. The default gives the tables compiled into the core; the Windows
// program finds them in its language module, then in itself.
using ResourceLocator = std::span<const uint8_t> (*)(const std::string& name);
void SetResourceLocator(ResourceLocator locator);
std::span<const uint8_t> CompiledResource(const std::string& name);

// The library's table, opened on first use (after the reader's own).
const TStStringResource& LibraryMessages();
// Drops both tables, so that the next use opens them again (tests, and a
// locator changed at start-up).
void CloseMessageTables();

class EStException : public std::runtime_error {
  public:
    EStException(const std::string& message, int32_t code)
        : std::runtime_error(message), ErrorCode(code) {}
    // The message text of the code (empty when the table has none).
    static std::string CreateResTP(int32_t code);
    int32_t ErrorCode;
};

#define VZ_ST_EXCEPTION(Name)             \
    class Name : public EStException {    \
      public:                             \
        using EStException::EStException; \
    }
VZ_ST_EXCEPTION(EStContainerError);
VZ_ST_EXCEPTION(EStRegIniError);
VZ_ST_EXCEPTION(EStVersionInfoError);
VZ_ST_EXCEPTION(EStShellError);
VZ_ST_EXCEPTION(EStInvalidFolder);
VZ_ST_EXCEPTION(EStBarCodeError);
VZ_ST_EXCEPTION(EStPNBarCodeError);
VZ_ST_EXCEPTION(EStBufStreamError);
VZ_ST_EXCEPTION(EStRegExError);
#undef VZ_ST_EXCEPTION

// Raises an exception of the class with the library's text for the code.
template <class E>
[[noreturn]] void RaiseStCodeError(int32_t code) {
    throw E(EStException::CreateResTP(code), code);
}

// The library message ids raised in this program.
inline constexpr int32_t stscNoCompare = 51;
inline constexpr int32_t stscBadType = 52;
inline constexpr int32_t stscFileOpen = 73;
inline constexpr int32_t stscNoVerInfo = 100;
inline constexpr int32_t stscVerInfoFail = 101;
inline constexpr int32_t stscShellVersionError = 110;
inline constexpr int32_t stscBadCodeLength11or12 = 140;
inline constexpr int32_t stscBadCharacter = 141;
inline constexpr int32_t stscBadCheckCharacter = 142;
inline constexpr int32_t stscBadCodeLength6 = 143;
inline constexpr int32_t stscBadCodeLength7or8 = 144;
inline constexpr int32_t stscBadCodeLength12or13 = 145;
inline constexpr int32_t stscBadSupplementLength = 146;
inline constexpr int32_t stscBadPostnetLength = 210;
inline constexpr int32_t stscInvalidFolder = 240;

}  // namespace console
