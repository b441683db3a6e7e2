#pragma once
// The key editor's form as the window side drives it: the key lists, the
// current key and its shown definition, and storing, deleting and playing
// it through the program's key macros.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/key_editor/key_text.h"

namespace ui {

// What the key editor asks of the key macros. The composition fills it; the
// null table knows no definitions and stores none.
struct KeyEditorServiceTable {
    // The keys with a definition in the current set, in list order.
    std::vector<uint16_t> (*DefinedKeys)();
    // The key's definition and whether its bytes from 128 up are UTF-8;
    // false when the key has none.
    bool (*FindDefinition)(uint16_t key, std::string& text, bool& utf8);
    // Stores a UTF-8 definition as a permanent one; an empty text removes the
    // key's definition. False when it could not be stored.
    bool (*DefineKey)(uint16_t key, std::string_view text);
    // Starts the key's macro; false when it has none.
    bool (*StartMacro)(uint16_t key);
};
KeyEditorServiceTable NullKeyEditorServices();
extern KeyEditorServiceTable KeyEditorServices;

// The longest definition the key macros store.
inline constexpr size_t kMaxKeyDefinition = 65504;

// Messages of the form.
inline constexpr uint16_t kMsgSelectKeyFirst = 26202;
inline constexpr uint16_t kMsgDefinitionTooLong = 26204;
inline constexpr uint16_t kMsgDefinitionNotStored = 26205;
inline constexpr uint16_t kMsgCharacterNamesNoKey = 26206;

// NoKey: no key named; NotAKey: a character named that no key of this
// keyboard types.
enum class StoreResult : uint8_t { Stored, Unchanged, NoKey, NotAKey, TooLong, Failed };

class KeyEditorModel {
  public:
    // The list's entries, its heading first.
    std::vector<std::u16string> KeyList(bool allKeys) const;

    // The key name as the box shows it; the key it names, if any.
    const std::u16string& KeyName() const { return keyName_; }
    std::optional<uint16_t> Key() const;
    // Why the name names no key: NoKey or NotAKey.
    StoreResult MissingKey() const;

    // Makes name the current key and answers its definition as shown
    // (empty when it has none). The caller stores the old key first.
    std::u16string Choose(std::u16string_view name);

    void SetModified(bool on) { modified_ = on; }
    bool Modified() const { return modified_; }

    // Stores the shown text for the current key when it was modified.
    StoreResult Store(std::u16string_view text);
    // Removes the current key's definition.
    StoreResult Delete();
    // Stores, then starts the key's macro; true when it started.
    bool Play(std::u16string_view text, StoreResult& stored);

  private:
    std::u16string keyName_;
    // The current key's definition as it was shown, so that what the user
    // left unchanged is stored as the keys it was.
    ShownDefinition shown_;
    bool modified_ = false;
};

// The message a store result shows; 0 when it shows none.
uint16_t StoreMessage(StoreResult result);

}  // namespace ui
