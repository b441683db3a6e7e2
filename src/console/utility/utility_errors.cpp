/*
 * Loads numbered message texts from STR0 tables and turns library error codes into exception
 * texts. A replaceable locator maps a table name to its bytes, by default the tables compiled in
 * from the included data. TStStringResource checks the header once and then finds each id by
 * binary search over the sorted entries. The reader's own table and the library's table are opened
 * lazily into two module-level pointers, the reader's first, so that errors met while opening the
 * library table can be worded from it. Changing the locator drops both tables, and the next use
 * reopens them through the new one.
 */
#include "console/utility/utility_errors.h"

#include <memory>

#include "console/code_pages.h"

namespace console {

namespace {

#include "str0_tables.inc"

constexpr char kReaderTable[] = "STSRMGR_STRINGS";
constexpr char kLibraryTable[] = "TARVELON_STRINGS_ENGLISH";

// SetResourceLocator never leaves this null, so the constructor calls it without a check.
ResourceLocator resourceLocator = CompiledResource;

// Reads four bytes as an unsigned little-endian number: 01 02 00 00 gives 0x201, that is 513. The
// caller must keep at + 3 inside the span.
uint32_t Le32(std::span<const uint8_t> bytes, size_t at) {
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

std::unique_ptr<TStStringResource> readerTable;
std::unique_ptr<TStStringResource> libraryTable;

// The reader's own message with %s or %d filled in; the bare number when
// its own table is the one that failed to open.
std::string ReaderMessage(int32_t id, const std::string& argument) {
    // Guards against re-entry: when the reader's table fails to open, its constructor calls back
    // here for message 3, 4 or 5. The flag stops a second attempt, the table stays null, and the
    // bare-number form below is returned.
    static bool opening = false;
    if (!readerTable && !opening) {
        opening = true;
        try {
            readerTable = std::make_unique<TStStringResource>(kReaderTable);
        } catch (const EUlxStringResourceError&) {
        }
        opening = false;
    }
    std::string text;
    if (readerTable) text = readerTable->Text(id);
    // For example, message 3 for a table named X reads "string resource error 3: X".
    if (text.empty()) return "string resource error " + std::to_string(id) + ": " + argument;
    const size_t at = text.find('%');
    // Only the first % and the character after it are replaced, whatever that character is; a % at
    // the very end is left as it stands.
    if (at != std::string::npos && at + 1 < text.size()) text.replace(at, 2, argument);
    return text;
}

}  // namespace

std::span<const uint8_t> CompiledResource(const std::string& name) {
    // Any other name gives a default span with a null data pointer, which the constructor reports
    // as a missing table.
    if (name == kReaderTable) return k_str0_reader;
    if (name == kLibraryTable) return k_str0_library;
    return {};
}

void SetResourceLocator(ResourceLocator locator) {
    // A null locator restores the compiled tables. Closing matters because an open table's bytes_
    // still points into what the old locator returned.
    resourceLocator = locator ? locator : CompiledResource;
    CloseMessageTables();
}

TStStringResource::TStStringResource(const std::string& resourceName) {
    bytes_ = resourceLocator(resourceName);
    // A null pointer means no such resource (message 3); a non-null span of length zero passes
    // here and is reported as empty (message 4) by Open.
    if (bytes_.data() == nullptr) throw EUlxStringResourceError(ReaderMessage(3, resourceName));
    Open(resourceName);
}

TStStringResource::TStStringResource(std::span<const uint8_t> bytes,
                                     const std::string& resourceName)
    : bytes_(bytes) {
    Open(resourceName);
}

void TStStringResource::Open(const std::string& resourceName) {
    if (bytes_.empty()) throw EUlxStringResourceError(ReaderMessage(4, resourceName));
    if (bytes_.size() < 8 || bytes_[0] != 'S' || bytes_[1] != 'T' || bytes_[2] != 'R' ||
        bytes_[3] != '0')
        throw EUlxStringResourceError(ReaderMessage(5, resourceName));
    // Entries are 12 bytes each after the 8-byte header, so a 100-byte table holds at most (100 -
    // 8) / 12 = 7 entries, and a count of 8 is rejected. Dividing the room, rather than
    // multiplying the count, cannot overflow.
    count_ = Le32(bytes_, 4);
    // A count whose entries do not fit in the resource is damage, not a
    // reason to read past its end.
    if (count_ > (bytes_.size() - 8) / 12)
        throw EUlxStringResourceError(ReaderMessage(5, resourceName));
}

std::string TStStringResource::Text(int32_t id) const {
    // The entries must be sorted by id as signed 32-bit values. The bounds are signed 64-bit so
    // that high can reach -1 when count_ is 0 or the id is below the first entry.
    int64_t low = 0, high = int64_t(count_) - 1;
    while (low <= high) {
        const int64_t middle = (low + high) / 2;
        const size_t entry = 8 + size_t(middle) * 12;
        const int32_t entryId = int32_t(Le32(bytes_, entry));
        if (entryId == id) {
            const uint64_t offset = Le32(bytes_, entry + 4);
            const uint64_t units = Le32(bytes_, entry + 8);
            // Checked before any byte is read: in a 200-byte table an entry at offset 190 may have
            // at most (200 - 190) / 2 = 5 units.
            if (offset > bytes_.size() || units > (bytes_.size() - offset) / 2) return {};
            std::u16string text;
            text.reserve(size_t(units));
            for (uint64_t i = 0; i < units; ++i)
                text += char16_t(bytes_[offset + 2 * i] | bytes_[offset + 2 * i + 1] << 8);
            return platform::WideToBytes(platform::kAnsiCodePage, text);
        }
        if (entryId < id)
            low = middle + 1;
        else
            high = middle - 1;
    }
    // Only a table whose RaiseWhenMissing is set raises; otherwise the caller gets an empty text.
    if (RaiseWhenMissing) throw EUlxStringResourceError(ReaderMessage(1, std::to_string(id)));
    return {};
}

const TStStringResource& LibraryMessages() {
    // Unlike ReaderMessage, this does not catch a failure to open, so the EUlxStringResourceError
    // reaches the caller.
    if (!readerTable) readerTable = std::make_unique<TStStringResource>(kReaderTable);
    if (!libraryTable) libraryTable = std::make_unique<TStStringResource>(kLibraryTable);
    return *libraryTable;
}

void CloseMessageTables() {
    libraryTable.reset();
    readerTable.reset();
}

// Every RaiseStCodeError comes through here, so the first error raised opens both tables.
std::string EStException::CreateResTP(int32_t code) {
    return LibraryMessages().Text(code);
}

}  // namespace console
