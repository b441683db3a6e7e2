#pragma once
// Conversions between narrow strings and wide strings through a code page,
// the ANSI code page of a language, and a list of wide strings with objects
// that reads and writes UTF-16 text with a byte-order mark.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace console {

// What the locale services of the platform answer. Every slot is filled; the
// built-in answers know no locales.
struct LocalePort {
    // The locale's default ANSI code page; 0 when the locale gives none.
    uint32_t (*AnsiCodePageOf)(uint32_t language);
    // The user's default locale.
    uint32_t (*UserDefaultLocale)();
    // -1, 0 or 1: the two texts compared without regard to case in the language.
    int (*CompareNoCase)(uint32_t language, std::u16string_view a, std::u16string_view b);
};
LocalePort BuiltInLocales();
extern LocalePort Locales;

// The locale's ANSI code page, or the system's when the locale gives none.
uint32_t LocaleCodePage(uint32_t language);
std::u16string ShortToWideCP(std::string_view text, uint32_t codePage);
// Cut to 255 bytes.
std::string WideToShortCP(std::u16string_view text, uint32_t codePage);

// A list of wide strings, each with an object pointer; descendants hold the strings.
class WideStrings {
  public:
    WideStrings();
    virtual ~WideStrings() = default;

    virtual std::u16string Get(int32_t index) const = 0;
    virtual int32_t GetCount() const = 0;
    virtual void* GetObject(int32_t) const { return nullptr; }
    virtual void PutObject(int32_t, void*) {}
    virtual void Insert(int32_t index, std::u16string_view text) = 0;
    virtual void Delete(int32_t index) = 0;
    virtual void Clear() = 0;
    virtual void SetUpdateState(bool) {}

    void Put(int32_t index, std::u16string_view text);
    int32_t Add(std::u16string_view text);
    int32_t AddObject(std::u16string_view text, void* object);
    virtual void AddStrings(const WideStrings& other);
    void Assign(const WideStrings& source);
    void Exchange(int32_t i, int32_t j);
    void Move(int32_t from, int32_t to);
    int32_t IndexOf(std::u16string_view text) const;

    // Every string followed by CR LF.
    std::u16string GetTextStr() const;
    // One string per line; CR LF, CR or LF ends a line, and a break at the end adds none.
    virtual void SetTextStr(std::u16string_view text);

    // UTF-16 text with or without a byte-order mark: FF FE and no mark read
    // little-endian; FE FF, which this list wrote before, also marks
    // little-endian text. An odd last byte is not used.
    void LoadFromBytes(std::span<const uint8_t> bytes);
    // FF FE, then the text as little-endian UTF-16.
    std::string SaveToBytes() const;
    bool LoadFromFile(const std::string& path);
    bool SaveToFile(const std::string& path) const;

    void BeginUpdate();
    void EndUpdate();
    uint32_t Language = 0;

  private:
    int32_t updateCount_ = 0;
};

// The list kept in memory.
class WideStringList final : public WideStrings {
  public:
    std::u16string Get(int32_t index) const override;
    int32_t GetCount() const override { return static_cast<int32_t>(items_.size()); }
    void* GetObject(int32_t index) const override;
    void PutObject(int32_t index, void* object) override;
    void Insert(int32_t index, std::u16string_view text) override;
    void Delete(int32_t index) override;
    void Clear() override { items_.clear(); }

  private:
    std::vector<std::pair<std::u16string, void*>> items_;
};

}  // namespace console
