/*
 * Keeps the key editor's state: the current key name, its definition as it was shown, and whether
 * the text was modified. It reaches the key macros only through the KeyEditorServices table of
 * function pointers, which starts as the null table. Choose loads a key's definition, Store writes
 * it back only when it was modified, Delete removes it, and Play stores the text before starting
 * the macro.
 */
#include "ui/key_editor/key_editor.h"

#include "ui/key_editor/key_text.h"

namespace ui {

KeyEditorServiceTable NullKeyEditorServices() {
    // Every pointer is set, so calls made before the table is filled run harmless stubs rather
    // than null pointers.
    KeyEditorServiceTable t{};
    t.DefinedKeys = [] { return std::vector<uint16_t>(); };
    t.FindDefinition = [](uint16_t, std::string&, bool&) { return false; };
    t.DefineKey = [](uint16_t, std::string_view) { return false; };
    t.StartMacro = [](uint16_t) { return false; };
    return t;
}

KeyEditorServiceTable KeyEditorServices = NullKeyEditorServices();

std::vector<std::u16string> KeyEditorModel::KeyList(bool allKeys) const {
    if (allKeys) return AllKeysList();
    // The heading comes first; Key() treats any name that begins with "----" and is longer than 4
    // characters as no key, so choosing the heading names nothing.
    std::vector<std::u16string> out{u"----User-defined keys----"};
    for (uint16_t key : KeyEditorServices.DefinedKeys()) out.push_back(KeyListText(key));
    return out;
}

std::optional<uint16_t> KeyEditorModel::Key() const {
    // The list's headings name no key.
    if (keyName_.size() > 4 && keyName_.starts_with(u"----")) return std::nullopt;
    return KeyNameToCode(keyName_);
}

StoreResult KeyEditorModel::MissingKey() const {
    // A single character that is no key name: the keyboard's code page lacks it.
    const bool character =
        !keyName_.empty() && keyName_[0] != u'<' &&
        (keyName_.size() == 1 ||
         (keyName_.size() == 2 && keyName_[0] >= 0xD800 && keyName_[0] <= 0xDBFF));
    return character ? StoreResult::NotAKey : StoreResult::NoKey;
}

std::u16string KeyEditorModel::Choose(std::u16string_view name) {
    keyName_ = std::u16string(name);
    // The new key starts unmodified, and shown_ is cleared so that a key without a definition is
    // later stored against an empty shown text.
    modified_ = false;
    const std::optional<uint16_t> key = Key();
    std::string text;
    bool utf8 = false;
    shown_ = {};
    if (!key || !KeyEditorServices.FindDefinition(*key, text, utf8)) return {};
    shown_ = ShowKeyDef(text, utf8);
    return shown_.Text;
}

StoreResult KeyEditorModel::Store(std::u16string_view text) {
    // Unmodified text writes nothing, so Play can still go ahead on Unchanged.
    if (!modified_) return StoreResult::Unchanged;
    const std::optional<uint16_t> key = Key();
    if (!key) return MissingKey();
    const std::string definition = TextToKeyDef(text, shown_);
    // Too long a definition is refused before the old one is touched.
    if (definition.size() > kMaxKeyDefinition) return StoreResult::TooLong;
    if (!KeyEditorServices.DefineKey(*key, definition)) return StoreResult::Failed;
    modified_ = false;
    return StoreResult::Stored;
}

StoreResult KeyEditorModel::Delete() {
    const std::optional<uint16_t> key = Key();
    if (!key) return MissingKey();
    // An empty text tells DefineKey to remove the definition.
    if (!KeyEditorServices.DefineKey(*key, {})) return StoreResult::Failed;
    shown_ = {};
    modified_ = false;
    return StoreResult::Stored;
}

bool KeyEditorModel::Play(std::u16string_view text, StoreResult& stored) {
    stored = Store(text);
    if (stored != StoreResult::Stored && stored != StoreResult::Unchanged) return false;
    const std::optional<uint16_t> key = Key();
    std::string definition;
    bool utf8 = false;
    // The definition is looked up again, so a key left with no definition returns false instead of
    // starting a macro.
    if (!key || !KeyEditorServices.FindDefinition(*key, definition, utf8)) return false;
    return KeyEditorServices.StartMacro(*key);
}

uint16_t StoreMessage(StoreResult result) {
    switch (result) {
        case StoreResult::NoKey:
            return kMsgSelectKeyFirst;
        case StoreResult::NotAKey:
            return kMsgCharacterNamesNoKey;
        case StoreResult::TooLong:
            return kMsgDefinitionTooLong;
        case StoreResult::Failed:
            return kMsgDefinitionNotStored;
        // Stored and Unchanged fall here and show no message.
        default:
            return 0;
    }
}

}  // namespace ui
